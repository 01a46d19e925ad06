// Meshes: world position, normal and shadow-map position. With ROUND_MESH the world is bent
// (see bend.glsl) before anything else sees it, so lighting and shadows follow the bent shape.
// FLAT is for planes: one normal over the whole mesh gives one sun term, worked out here with the
// highlight (soft and faint at the distances a plane spans), leaving each pixel only its shadow.
// What varies slowly over a surface (the sky's ambient, the rim, the fog) is lit here, once a
// corner; the sun, its highlight and the shadow are left to each pixel.
in vec3 aPos;
in vec3 aNormal;
// Per instance: where the mesh stands, how its normals turn, its colour, whether it takes shadow.
in mat4 iModel;
in mat3 iNormalMat;
in vec4 iColor;
in float iReceiveShadow;

uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;
uniform vec3 uSkyColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;
uniform vec3 uCameraPos;
uniform vec2 uFog;  // start, end distance

#ifdef FLAT
// The pixel's colour is vShade + vSun * (how much of the sun reaches it): all but the shadow
// itself worked out here.
out vec3 vShade;  // what stays in a full shadow
out vec3 vSun;    // what a full shadow takes
uniform vec3 uLightColor;
uniform float uLightIntensity;
uniform float uShadowStrength;
#else
out vec3 vNormal;
out vec3 vHalf;     // between the view and the sun, for the highlight
out vec3 vAmbient;  // sky light and rim, fogged
out float vClear;   // how much of the direct light the fog lets through
#endif
out vec3 vShadow;   // in the shadow map, already biased; off the map when taking no shadow
flat out vec4 vColor;

void main() {
  vec4 world = iModel * vec4(aPos, 1.0);
#ifdef ROUND_MESH
  world.xyz = Bend(world.xyz);
#endif
  vColor = iColor;
  gl_Position = uViewProj * world;
#ifndef UNLIT
  vec3 n = normalize(iNormalMat * aNormal);
  vec3 toEye = normalize(uCameraPos - world.xyz);
#ifdef FLAT
  float sun = smoothstep(-0.15, 0.75, dot(n, -uLightDir));
  vec3 direct = iColor.rgb * uLightColor * (uLightIntensity * sun * 0.62);
  float x = max(dot(n, normalize(toEye - uLightDir)), 0.0);
  float x2 = x * x;
  float x4 = x2 * x2;
  float x8 = x4 * x4;
  float x32 = x8 * x8;
  x32 *= x32;
  float highlight = x32 * x8 * 0.18;
#else
  vNormal = n;
  vHalf = normalize(toEye - uLightDir);
#endif
  // The sun's view is a parallel one: no divide. Surfaces turned from the sun need more bias.
  vec3 p = (uLightViewProj * world).xyz * 0.5 + 0.5;
  float slope = 1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0);
  vShadow = iReceiveShadow > 0.5 ? vec3(p.xy, p.z - (0.0015 + 0.004 * slope)) : vec3(-1.0);
  vec3 ambient = iColor.rgb * mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5) * 0.6;
  float rim = 1.0 - max(dot(n, toEye), 0.0);
  ambient += uSkyColor * (rim * rim * rim * 0.18);
  float fog = smoothstep(uFog.x, uFog.y, length(world.xyz - uCameraPos));
#ifdef FLAT
  // A shadow takes its strength's share of the sun and all of the highlight; both come
  // through the fog.
  float clear = 1.0 - fog;
  vShade = mix(ambient, uHorizonColor, fog) + direct * (clear * (1.0 - uShadowStrength));
  vSun = (direct * uShadowStrength + uLightColor * (uLightIntensity * highlight)) * clear;
#else
  vAmbient = mix(ambient, uHorizonColor, fog);
  vClear = 1.0 - fog;
#endif
#endif
}
