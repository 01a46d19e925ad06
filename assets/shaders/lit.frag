// Soft, bright shading for a phone game: a wrapped sun term, a sky/ground ambient, a little
// rim and highlight, a filtered shadow and distance fog into the horizon colour. The ambient,
// rim and fog come lit from the corners (lit.vert).
#ifdef FLAT
in vec3 vShade;  // what stays in a full shadow
in vec3 vSun;    // what a full shadow takes
#else
in vec3 vNormal;
in vec3 vHalf;
in vec3 vAmbient;
in float vClear;
#endif
in vec3 vShadow;
flat in vec4 vColor;

uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform float uLightIntensity;
uniform float uShadowStrength;
uniform highp sampler2DShadow uShadowMap;
uniform vec4 uVeil;  // a fill over the whole screen, mixed in here: colour, how much shows

out vec4 fragColor;

void main() {
#if defined(UNLIT)
  fragColor = vColor;
#elif defined(FLAT)
  float shadow = texture(uShadowMap, vec3(vShadow.xy, min(vShadow.z, 1.0)));
  fragColor = vec4(vShade + vSun * shadow, vColor.a);
#else
  vec3 n = normalize(vNormal);
  float sun = smoothstep(-0.15, 0.75, dot(n, -uLightDir));
  // One hardware-filtered compare: the four nearest texels, blended. Beyond the far side of the
  // sun's box (a floor under every caster) is as deep as the map goes: shadowed where a caster
  // stands over it. Beside the box the map's edge, clear of every caster, reads lit.
  float shadow = texture(uShadowMap, vec3(vShadow.xy, min(vShadow.z, 1.0)));
  // The highlight's power of 40, by squaring: x^32 * x^8.
  float x = max(dot(n, normalize(vHalf)), 0.0);
  float x2 = x * x;
  float x4 = x2 * x2;
  float x8 = x4 * x4;
  float x32 = x8 * x8;
  x32 *= x32;
  vec3 light = uLightColor * uLightIntensity;
  vec3 direct = vColor.rgb * light * (sun * mix(1.0, shadow, uShadowStrength) * 0.62) +
                light * (x32 * x8 * 0.18 * shadow);
  fragColor = vec4(vAmbient + direct * vClear, vColor.a);
#endif
  fragColor.rgb = mix(clamp(fragColor.rgb, 0.0, 1.0), uVeil.rgb, uVeil.a);
}
