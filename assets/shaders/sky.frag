// A vertical gradient by view direction: horizon to top above, a short fade to the ground
// colour below, so the horizon reads even without ground geometry.
in vec3 vDir;

uniform vec3 uTopColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;

out vec4 fragColor;

void main() {
  float up = vDir.y * inversesqrt(dot(vDir, vDir));
  vec3 above = mix(uHorizonColor, uTopColor, pow(max(up, 1e-6), 0.55));
  vec3 below = mix(uHorizonColor, uGroundColor, smoothstep(0.0, 0.12, -up));
  fragColor = vec4(up >= 0.0 ? above : below, 1.0);
}
