// The sky over the whole screen at the far plane, drawn where no mesh stands, as a grid of
// kColumns x kRows cells whose corners are coloured here: the gradient bends smoothly across the
// screen, so corners this close together leave each pixel only the blend of its cell to do.
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTopColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;

out vec3 vColor;

const int kColumns = 8;
const int kRows = 96;

void main() {
  // Two triangles a cell, six corners, in the order the draw counts them.
  int cell = gl_VertexID / 6;
  int corner = gl_VertexID - cell * 6;
  int column = cell - (cell / kColumns) * kColumns + ((corner == 1 || corner == 2 || corner == 4) ? 1 : 0);
  int row = cell / kColumns + ((corner == 2 || corner == 4 || corner == 5) ? 1 : 0);
  vec2 p = vec2(float(column) / float(kColumns), float(row) / float(kRows)) * 2.0 - 1.0;
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec3 dir = far.xyz / far.w - uCameraPos;
  float up = dir.y * inversesqrt(dot(dir, dir));
  vec3 above = mix(uHorizonColor, uTopColor, pow(max(up, 1e-6), 0.55));
  vec3 below = mix(uHorizonColor, uGroundColor, smoothstep(0.0, 0.12, -up));
  vColor = up >= 0.0 ? above : below;
  gl_Position = vec4(p, 1.0, 1.0);
}
