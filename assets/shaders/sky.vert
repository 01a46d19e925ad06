// One triangle over the whole screen at the far plane, drawn where no mesh stands. The view
// direction is worked out at its corners: across the far plane it varies linearly, so the
// rasteriser's interpolation gives it exactly at every pixel.
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;

out vec3 vDir;

void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = far.xyz / far.w - uCameraPos;
  gl_Position = vec4(p, 1.0, 1.0);
}
