/*
 * Matches handles to ball lines by trying every order of the handles and keeping the smallest
 * summed distance. PairHands reduces both sides to single points and leaves the search to
 * PairHandles, and HandsFor puts that answer for one line ahead of the remaining handles. Results
 * follow the order of `lines` and hold indices into view.handles.
 */
#include "app/bot/pairing.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace app::bot {

namespace {

float DistanceToSegment(engine::Vec2 p, engine::Vec2 a, engine::Vec2 b) {
  const engine::Vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // For a (0, 0), b (10, 0) and p (13, 4), t is clamped from 1.3 to 1, so the distance is 5, to
  // the end b. Equal ends take t = 0 instead of dividing by zero.
  const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::distance(p, a + ab * t);
}

float DistanceToLine(const std::vector<engine::Vec2>& line, engine::Vec2 at) {
  if (line.size() == 1) return glm::distance(line.front(), at);
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    best = std::min(best, DistanceToSegment(at, line[i], line[i + 1]));
  }
  return best;
}

}  // namespace

std::vector<std::optional<std::size_t>> PairHandles(const CatchView& view,
                                                    const std::vector<std::size_t>& lines) {
  std::vector<std::size_t> order(view.handles.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::optional<std::size_t>> best(lines.size());
  float bestCost = std::numeric_limits<float>::infinity();
  // The search is complete only because iota starts it at the sorted order. Its work grows with
  // the factorial of the handle count.
  do {
    float cost = 0.0f;
    for (std::size_t i = 0; i < lines.size() && i < order.size(); ++i) {
      cost += DistanceToLine(view.lines[lines[i]].points, view.handles[order[i]].at);
    }
    // Strictly less: among equal costs the first order found stays.
    if (cost < bestCost) {
      bestCost = cost;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        best[i] = i < order.size() ? std::optional<std::size_t>(order[i]) : std::nullopt;
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

std::vector<std::optional<std::size_t>> PairHands(const CatchView& view,
                                                  const std::vector<std::size_t>& lines) {
  CatchView hands;
  hands.lines.reserve(lines.size());
  std::vector<std::size_t> rings;
  for (const std::size_t i : lines) {
    const CatchView::Line& line = view.lines[i];
    const engine::Vec2 ring =
        line.marker.value_or(line.points.empty() ? engine::Vec2(0.0f) : line.points.front());
    rings.push_back(hands.lines.size());
    hands.lines.push_back({line.id, {ring}, false, {}});
  }
  // Handles keep their order here, so the indices PairHandles returns also fit view.handles.
  for (const CatchView::Handle& h : view.handles) {
    hands.handles.push_back({h.handle, h.hand.value_or(h.at), h.hand});
  }
  return PairHandles(hands, rings);
}

std::vector<std::size_t> HandsFor(const CatchView& view, std::size_t line) {
  const auto pair = PairHands(view, {line}).front();
  std::vector<std::size_t> order;
  if (pair) order.push_back(*pair);
  for (std::size_t h = 0; h < view.handles.size(); ++h) {
    if (!pair || h != *pair) order.push_back(h);
  }
  return order;
}

}  // namespace app::bot
