/*
 * Predicts which injection fields of a scene would stay empty, storing into none of them. It
 * collects the injectable components, rebuilds the list of objects the container would offer, then
 * tests each field with the same lookups that injection uses. Failures are grouped by problem,
 * field and owner type, and each group becomes one warning appended to the caller's list.
 */
#include "framework/di/validation.h"

#include <map>
#include <tuple>

#include "engine/core/scene.h"
#include "engine/core/type_registry.h"
#include "framework/di/mono_di.h"

namespace Template::Scripts::DI {

void ValidateInjection(engine::Scene& scene, const std::string& file,
                       std::vector<std::string>& warnings) {
  std::vector<InjectedMono*> injectables;
  for (engine::Node* root : scene.roots()) {
    root->sceneObject().GetComponentsInChildren(injectables, true);
  }
  if (injectables.empty()) return;

  // Searched for in the scene itself, because MonoDI::Instance() would also initialise the
  // container and remember it.
  MonoDI* container = scene.FindFirst<MonoDI>();
  if (!container) {
    warnings.push_back(file + ": no active MonoDI in the scene; its " +
                       std::to_string(injectables.size()) +
                       " injectable component(s) will be neither filled nor started");
    return;
  }

  // What the container will offer, as its initialisation gathers it (the bus aside).
  std::vector<engine::Object*> offered;
  {
    std::vector<engine::Component*> own;
    container->sceneObject().GetComponentsInChildren(own, false);
    for (engine::Component* c : own) {
      if (c->IsBehaviour()) offered.push_back(c);
    }
    std::vector<SingleMono*> singles;
    scene.FindAll(singles);
    offered.insert(offered.end(), singles.begin(), singles.end());
  }

  // One line per field of a component type and problem, naming every object it concerns.
  using Key = std::tuple<std::string, std::string, std::string>;  // problem, field, owner type
  std::map<Key, std::string> places;
  // The map sorts by key, so this list keeps the order in which problems were first met.
  std::vector<Key> order;
  // Two components of one type at 'A' and 'B' with the same empty field share an entry whose text
  // grows from 'A' to 'A', 'B'. try_emplace copies the key, which leaves it free to be moved into
  // the order list.
  auto note = [&](Key key, const std::string& where) {
    auto [it, isNew] = places.try_emplace(key, "'" + where + "'");
    if (isNew) {
      order.push_back(std::move(key));
    } else {
      it->second += ", '" + where + "'";
    }
  };

  for (InjectedMono* c : injectables) {
    for (const InjectionPoint* p = c->injectionPoints(); p; p = p->next()) {
      std::string problem;
      // Within this switch, continue goes on to the next field, while break leads to the note
      // below.
      switch (p->marker()) {
        case Marker::In: {
          ExactTypeKey& key = *p->exactType();
          // The container creates its bus during initialisation, so the list above lacks it
          // although such a field will be filled.
          if (key.type && *key.type == typeid(Template::Scripts::Signal::SignalBus)) continue;
          if (p->object()) continue;  // set in the scene file, and kept
          bool found = false;
          for (engine::Object* o : offered) found = found || IsExactly(*o, key);
          if (found) continue;
          problem = "In<" + ExactTypeName(key) +
                    ">: nothing on the system object or among the scene's single components has "
                    "exactly this type, so the field stays empty";
          break;
        }
        case Marker::Get:
          if (p->FindOn(c->sceneObject())) continue;
          problem = "Get<" + RegisteredTypeName(p->declaredType()) +
                    ">: the object has no such component";
          break;
        case Marker::GetChild:
          if (p->FindOn(c->sceneObject())) continue;
          problem = "GetChild<" + RegisteredTypeName(p->declaredType()) +
                    ">: neither the object nor its descendants have such a component";
          break;
      }
      note({problem, p->FieldName(), ComponentTypeName(*c)}, c->sceneObject().Path());
    }
  }
  for (const Key& key : order) {
    const auto& [problem, field, owner] = key;
    warnings.push_back(file + ": " + field + " of " + owner + " at " + places[key] + ": " +
                       problem);
  }
}

}  // namespace Template::Scripts::DI
