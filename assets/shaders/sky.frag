// A vertical gradient by view direction: horizon to top above, a short fade to the ground
// colour below, so the horizon reads even without ground geometry.
in vec2 vNdc;

uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTopColor;
uniform vec3 uHorizonColor;
uniform vec3 uGroundColor;
uniform int uSolid;

out vec4 fragColor;

void main() {
  if (uSolid == 1) {
    fragColor = vec4(uTopColor, 1.0);
    return;
  }
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - uCameraPos);
  vec3 c;
  if (dir.y >= 0.0) {
    c = mix(uHorizonColor, uTopColor, pow(dir.y, 0.55));
  } else {
    c = mix(uHorizonColor, uGroundColor, smoothstep(0.0, 0.12, -dir.y));
  }
  fragColor = vec4(c, 1.0);
}
