// A vertical gradient by view direction: horizon to top above, a short fade to the ground
// colour below, so the horizon reads even without ground geometry (coloured in sky.vert).
in vec3 vColor;

out vec4 fragColor;

void main() { fragColor = vec4(vColor, 1.0); }
