// Depth from the sun, for the shadow map.
in vec3 aPos;
in mat4 iModel;  // per instance
uniform mat4 uLightViewProj;

void main() {
  vec4 world = iModel * vec4(aPos, 1.0);
#ifdef ROUND_MESH
  world.xyz = Bend(world.xyz);
#endif
  gl_Position = uLightViewProj * world;
}
