// UI_SHAPE, mode 0: a rounded rectangle by its distance field (params: half size, corner
// radius), with a one-pixel soft edge; mode 2 + w: only its band w pixels wide inside the edge
// (a ring). UI_GLYPH: a glyph from the signed-distance font atlas (params: unused, outline width
// in atlas distance units), optionally outlined in the second colour. UI_FILL: a rectangle with
// square corners on whole pixels, every pixel of it covered.
in vec2 vLocal;
in vec4 vColor;
in vec4 vParams;
in vec4 vColor2;

uniform sampler2D uFont;
uniform vec4 uVeil;  // a fill over the whole screen above this quad, mixed in: colour, amount

out vec4 fragColor;

void main() {
#if defined(UI_FILL)
  fragColor = vColor;
#elif defined(UI_SHAPE)
  vec2 halfSize = vParams.yz;
  float r = min(vParams.w, min(halfSize.x, halfSize.y));
  vec2 q = abs(vLocal) - (halfSize - r);
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  float band = max(vParams.x - 2.0, 0.0);
  // A ring keeps only the band inside the edge; a filled shape (band 0) is unchanged by it.
  d = vParams.x > 1.5 ? abs(d + band * 0.5) - band * 0.5 : d;
  fragColor = vec4(vColor.rgb, vColor.a * clamp(0.5 - d, 0.0, 1.0));
#else
  float dist = texture(uFont, vLocal).r;
  float w = max(fwidth(dist) * 0.7, 1e-3);
  float fill = smoothstep(0.5 - w, 0.5 + w, dist);
  float edge = 0.5 - vParams.z;
  float outline = vParams.z > 0.0 ? smoothstep(edge - w, edge + w, dist) : 0.0;
  vec3 rgb = mix(vColor2.rgb, vColor.rgb, fill);
  float a = max(fill * vColor.a, outline * vColor2.a);
  fragColor = vec4(rgb, a);
#endif
  fragColor.rgb = mix(clamp(fragColor.rgb, 0.0, 1.0), uVeil.rgb, uVeil.a);
}
