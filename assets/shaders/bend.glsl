// The mesh-rounding effect. Every vertex moves by _Power times the square of its distance from
// _Center (beyond _Offset): along _Direction when one is set, otherwise toward the centre
// itself, never past it. Small powers (0.001 - 0.01) give the gently curved "small planet"
// look; _Direction (0, -1, 0) bends the far ground down toward the horizon.
uniform vec4 _Center;
uniform vec4 _Direction;
uniform float _Power;
uniform float _Offset;

vec3 Bend(vec3 world) {
  vec3 toCentre = _Center.xyz - world;
  float dist = length(toCentre);
  float d = max(dist - _Offset, 0.0);
  float amount = _Power * d * d;
  if (dot(_Direction.xyz, _Direction.xyz) > 1e-8) return world + normalize(_Direction.xyz) * amount;
  if (dist < 1e-5) return world;
  return world + toCentre / dist * min(amount, dist);
}
