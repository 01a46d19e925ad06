// The sky over the whole screen at the far plane, drawn where no mesh stands, as a grid of
// kColumns x kRows cells whose corners are coloured here: the gradient bends smoothly across the
// screen, so each pixel is left only the blend of its cell's corners. The gradient turns fastest
// at the horizon, so half the rows lie below it and half above, closer together toward it.
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTopColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;
// A fill over the whole screen (colour, how much shows), mixed in at the corners: the mix is
// linear, so the blend between corners carries it exactly.
uniform vec4 uVeil;

out vec3 vColor;

const int kColumns = 4;
const int kRows = 48;

void main() {
  // Two triangles a cell, six corners, in the order the draw counts them.
  int cell = gl_VertexID / 6;
  int corner = gl_VertexID - cell * 6;
  int column = cell - (cell / kColumns) * kColumns +
               ((corner == 1 || corner == 2 || corner == 4) ? 1 : 0);
  int row = cell / kColumns + ((corner == 2 || corner == 4 || corner == 5) ? 1 : 0);
  // Where the horizon crosses the middle of the screen: the height at which the view direction
  // through the far plane turns level.
  vec4 base = uInvViewProj * vec4(0.0, 0.0, 1.0, 1.0);
  vec4 step = uInvViewProj * vec4(0.0, 1.0, 0.0, 0.0);
  float across = step.y - uCameraPos.y * step.w;
  float horizon = abs(across) > 1e-6 ? -(base.y - uCameraPos.y * base.w) / across : 0.0;
  horizon = clamp(horizon, -1.0, 1.0);
  float t = float(row) / float(kRows) * 2.0 - 1.0;
  float y = t < 0.0 ? horizon - (horizon + 1.0) * t * t : horizon + (1.0 - horizon) * t * t;
  vec2 p = vec2(float(column) / float(kColumns) * 2.0 - 1.0, y);
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec3 dir = far.xyz / far.w - uCameraPos;
  float up = dir.y * inversesqrt(dot(dir, dir));
  vec3 above = mix(uHorizonColor, uTopColor, pow(max(up, 1e-6), 0.55));
  vec3 below = mix(uHorizonColor, uGroundColor, smoothstep(0.0, 0.12, -up));
  vColor = mix(clamp(up >= 0.0 ? above : below, 0.0, 1.0), uVeil.rgb, uVeil.a);
  gl_Position = vec4(p, 1.0, 1.0);
}
