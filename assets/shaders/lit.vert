// Meshes: world position, normal and shadow-map position. With ROUND_MESH the world is bent
// (see bend.glsl) before anything else sees it, so lighting and shadows follow the bent shape.
in vec3 aPos;
in vec3 aNormal;

uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;

out vec3 vWorld;
out vec3 vNormal;
out vec4 vShadow;

void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
#ifdef ROUND_MESH
  world.xyz = Bend(world.xyz);
#endif
  vWorld = world.xyz;
  vNormal = normalize(uNormalMat * aNormal);
  vShadow = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
