// UI quads in screen pixels (origin bottom-left).
in vec2 aPos;
in vec2 aLocal;
in vec4 aColor;
in vec4 aParams;
in vec4 aColor2;

uniform vec2 uScreen;

out vec2 vLocal;
out vec4 vColor;
out vec4 vParams;
out vec4 vColor2;

void main() {
  vLocal = aLocal;
  vColor = aColor;
  vParams = aParams;
  vColor2 = aColor2;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
