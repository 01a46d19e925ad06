// Meshes: world position, normal and shadow-map position. With ROUND_MESH the world is bent
// (see bend.glsl) before anything else sees it, so lighting and shadows follow the bent shape.
in vec3 aPos;
in vec3 aNormal;
// Per instance: where the mesh stands, how its normals turn, its colour, whether it takes shadow.
in mat4 iModel;
in mat3 iNormalMat;
in vec4 iColor;
in float iReceiveShadow;

uniform mat4 uViewProj;
uniform mat4 uLightViewProj;

out vec3 vWorld;
out vec3 vNormal;
out vec4 vShadow;
flat out vec4 vColor;
flat out float vReceiveShadow;

void main() {
  vec4 world = iModel * vec4(aPos, 1.0);
#ifdef ROUND_MESH
  world.xyz = Bend(world.xyz);
#endif
  vWorld = world.xyz;
  vNormal = normalize(iNormalMat * aNormal);
  vColor = iColor;
  vReceiveShadow = iReceiveShadow;
  vShadow = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
