// Soft, bright shading for a phone game: a wrapped sun term, a sky/ground ambient, a little
// rim and highlight, a filtered shadow and distance fog into the horizon colour.
in vec3 vWorld;
in vec3 vNormal;
in vec4 vShadow;
flat in vec4 vColor;
flat in float vReceiveShadow;

uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform float uLightIntensity;
uniform vec3 uSkyColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;
uniform vec3 uCameraPos;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform highp sampler2DShadow uShadowMap;
uniform vec2 uFog;  // start, end distance

out vec4 fragColor;

float Shadow(vec3 n) {
  vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float slope = 1.0 - clamp(dot(n, -uLightDir), 0.0, 1.0);
  float z = p.z - (0.0015 + 0.004 * slope);
  // Four bilinear compares: a 3x3-texel soft edge for the price of four taps.
  float s = texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uShadowTexel, z));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uShadowTexel, z));
  s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uShadowTexel, z));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uShadowTexel, z));
  return s * 0.25;
}

void main() {
#ifdef UNLIT
  fragColor = vColor;
#else
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 toEye = normalize(uCameraPos - vWorld);
  float ndl = dot(n, -uLightDir);
  float sun = smoothstep(-0.15, 0.75, ndl);
  float shadow = vReceiveShadow > 0.5 ? Shadow(n) : 1.0;
  sun *= mix(1.0, shadow, uShadowStrength);
  vec3 ambient = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5);
  vec3 base = vColor.rgb;
  vec3 c = base * (ambient * 0.6 + uLightColor * uLightIntensity * sun * 0.62);
  vec3 h = normalize(toEye - uLightDir);
  c += uLightColor * uLightIntensity * pow(max(dot(n, h), 0.0), 40.0) * 0.18 * shadow;
  float rim = pow(1.0 - max(dot(n, toEye), 0.0), 3.0);
  c += uSkyColor * rim * 0.18;
  float fog = smoothstep(uFog.x, uFog.y, length(vWorld - uCameraPos));
  fragColor = vec4(mix(c, uHorizonColor, fog), vColor.a);
#endif
}
