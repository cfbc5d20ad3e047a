// Our GLSL of the mesh renderer, file by file as the "Shader" development folder holds it. Every file is
// compiled behind the option lines of its key, so the options below are constants the compiler folds.
// docs/shaders3d.md describes the shading; tests/graphics/mesh_shading_reference.h is the same arithmetic
// in C++.
#include <cstring>
#include <iterator>

#include "graphics/mesh_shader_text.h"

namespace graphengined3d11 {

namespace {

// ---- Renderer: mesh drawing

// Shared by the mesh vertex and pixel shaders: what the one hands the other.
const char* const kRendererOutput = R"(#ifndef INSTANCE_BLOCKS
#define INSTANCE_BLOCKS 64
#endif
#define MESH_VARYINGS(q) q vec4 vColour; q vec4 vAddColour; q vec2 vTexCoord; q vec2 vTexCoord1; q vec3 vNormal; q vec3 vTangent; q vec3 vWorldPos; q vec4 vShadowPos; q vec2 vClipDepth; q vec4 vScreenPos; q float vDepth; q float vFog; q vec3 vFogColour; q vec3 vScatter; q float vExtinction;
)";

// Vectors stand left of the matrices, so each output component is a dot product with one std140
// column; the buffers must therefore hold the columns of row-vector matrices one after another.
// Skinning reads three vec4 per bone, so bone 5 starts at Bones[15] and 768 vectors hold 256
// bones. The skinned point gets w = 1 whatever the weights sum to, so weights below 1 in total
// pull it towards the origin. Sky depth is set to w, which lands on the far plane. Fog runs from 1
// at the start depth to 0 at the far plane: start 200, far 1000, depth 600 gives 0.5.
const char* const kRendererVertex = R"(layout(location = 0) in vec3 Position;
layout(location = 1) in vec3 Normal;
layout(location = 2) in vec3 Tangent;
layout(location = 3) in vec4 Colour;
layout(location = 5) in vec2 TexCoord;
layout(location = 6) in vec2 TexCoord1;
layout(location = 8) in uvec4 BlendIndices;
layout(location = 9) in vec4 BlendWeights;

// Camera, scattering colours, scattering values and their derived terms, scattering light direction.
layout(std140) uniform VSConstants0 { vec4 Scene[7]; };
layout(std140) uniform VSConstants1 {
    mat4 World;
    mat4 WorldView;
    mat4 WorldViewProjection;
    mat4 WorldShadow;
    mat4 WorldViewProjectionTexture;
    // Colour and alpha; add colour; UV scroll; scene value 1, far plane, scene value 2.
    vec4 DrawValues[4];
};
// Three rows per bone: the first three columns of its matrix.
layout(std140) uniform VSConstants2 { vec4 Bones[768]; };
// Five matrices per instance, as the draw's own block.
layout(std140) uniform VSConstants3 { mat4 Instances[INSTANCE_BLOCKS * 5]; };

MESH_VARYINGS(out)

void main()
{
    vec4 position = vec4(Position, 1.0);
    vec3 normal = Normal;
    vec3 tangent = Tangent;
    if (nVertexOperation != 0) {
        vec3 p = vec3(0.0);
        vec3 n = vec3(0.0);
        vec3 t = vec3(0.0);
        for (int k = 0; k < 4; ++k) {
            int b = int(BlendIndices[k]) * 3;
            float w = BlendWeights[k];
            p += w * vec3(dot(position, Bones[b]), dot(position, Bones[b + 1]), dot(position, Bones[b + 2]));
            n += w * vec3(dot(Normal, Bones[b].xyz), dot(Normal, Bones[b + 1].xyz), dot(Normal, Bones[b + 2].xyz));
            t += w * vec3(dot(Tangent, Bones[b].xyz), dot(Tangent, Bones[b + 1].xyz), dot(Tangent, Bones[b + 2].xyz));
        }
        position = vec4(p, 1.0);
        normal = n;
        tangent = t;
    }
#ifdef DRAWINSTANCING
    int block = gl_InstanceID * 5;
    mat4 world = Instances[block];
    mat4 worldView = Instances[block + 1];
    mat4 worldViewProjection = Instances[block + 2];
    mat4 worldShadow = Instances[block + 3];
    mat4 worldViewProjectionTexture = Instances[block + 4];
#else
    mat4 world = World;
    mat4 worldView = WorldView;
    mat4 worldViewProjection = WorldViewProjection;
    mat4 worldShadow = WorldShadow;
    mat4 worldViewProjectionTexture = WorldViewProjectionTexture;
#endif
    if (Edge != 0 && dot(normal, normal) > 0.0) {
        position.xyz += normalize(normal) * DrawValues[3].x;
    }
    vec4 viewPos = position * worldView;
    vec4 clip = position * worldViewProjection;
    if (ZOffset != 0) {
        // A billboard: the mesh's own axes are the view's, around the draw's origin.
        viewPos = vec4(0.0, 0.0, 0.0, 1.0) * worldView + vec4(position.xyz, 0.0);
        clip = viewPos * (inverse(worldView) * worldViewProjection);
    }
    if (SkyDome != 0) {
        clip = clip.xyww;
    }
    gl_Position = clip;

    vColour = Colour.bgra * DrawValues[0];
    vAddColour = DrawValues[1];
    vTexCoord = TexCoord + DrawValues[2].xy;
    vTexCoord1 = TexCoord1;
    vNormal = (vec4(normal, 0.0) * world).xyz;
    vTangent = (vec4(tangent, 0.0) * world).xyz;
    vec4 worldPos = position * world;
    vWorldPos = worldPos.xyz;
    vShadowPos = position * worldShadow;
    vClipDepth = clip.zw;
    vScreenPos = position * worldViewProjectionTexture;
    float farPlane = DrawValues[3].y;
    vDepth = farPlane != 0.0 ? viewPos.z / farPlane : 0.0;
    if (nEnvMapping != 0) {
        vec3 r = reflect(normalize(viewPos.xyz), normalize((vec4(normal, 0.0) * worldView).xyz));
        float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z - 1.0) * (r.z - 1.0));
        vTexCoord = m > 0.0 ? vec2(r.x / m + 0.5, 0.5 - r.y / m) : vec2(0.5);
    }
    vFog = 1.0;
    vFogColour = Scene[1].xyz;
    if (nFog != 0) {
        float start = DrawValues[3].z;
        vFog = farPlane != start ? clamp((farPlane - viewPos.z) / (farPlane - start), 0.0, 1.0) : 1.0;
    }
    vScatter = vec3(0.0);
    vExtinction = 1.0;
    if (nLighting != 0) {
        float s = length(viewPos.xyz) * Scene[3].w;
        vExtinction = exp(Scene[6].y * s);
        vec3 toPoint = worldPos.xyz - Scene[0].xyz;
        float c = dot(toPoint, toPoint) > 0.0 ? dot(normalize(toPoint), Scene[4].xyz) : 0.0;
        float rayleigh = Scene[5].x * (1.0 + c * c);
        float mie = Scene[5].w / pow(max(Scene[5].z + Scene[5].y * c, 0.0001), 1.5);
        vScatter = (rayleigh * Scene[1].xyz + mie * Scene[2].xyz) * Scene[6].x * (1.0 - vExtinction);
    }
}
)";

const char* const kRendererPixel = R"(uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform sampler2D Texture3;
uniform sampler2D Texture4;
uniform sampler2D Texture5;
uniform sampler2D Texture6;

// Light direction, the three light colours, tone curve, camera, texture factors, material values,
// shadow strength, bias and split, specular, soft fog scale, the constant flag and the shadow's light.
layout(std140) uniform PSConstants0 { vec4 Pixel[13]; };

MESH_VARYINGS(in)
layout(location = 0) out vec4 Target;

vec3 Filmic(vec3 x)
{
    vec4 a = Pixel[4];
    vec4 b = Pixel[5];
    return (x * (a.z * x + b.x) + b.y) / (x * (a.z * x + a.w) + b.z) - b.w;
}

vec3 Tone(vec3 x)
{
    vec3 white = Filmic(vec3(Pixel[4].y));
    vec3 mapped = Filmic(x * Pixel[4].x);
    return white.x > 0.0 ? mapped / white.x : mapped;
}

vec3 FromTangentSpace(vec3 n, vec3 normal, vec3 tangent)
{
    vec3 t = dot(tangent, tangent) > 0.0 ? normalize(tangent - normal * dot(normal, tangent)) : vec3(1.0, 0.0, 0.0);
    vec3 b = cross(normal, t);
    return normalize(t * n.x + b * n.y + normal * n.z);
}

void main()
{
    vec2 uv = vTexCoord;
    vec3 normal = dot(vNormal, vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 0.0, 1.0);
    vec3 toCamera = Pixel[6].xyz - vWorldPos;
    vec3 view = dot(toCamera, toCamera) > 0.0 ? normalize(toCamera) : vec3(0.0, 0.0, 1.0);
    if (nBumpMode >= 2) {
        // Heights in the normal texture's alpha move the lookup along the view.
        float height = texture(Texture2, uv).a - 0.5;
        float scale = nBumpMode == 2 ? Pixel[8].x : Pixel[8].y;
        vec3 t = dot(vTangent, vTangent) > 0.0 ? normalize(vTangent) : vec3(1.0, 0.0, 0.0);
        vec3 b = cross(normal, t);
        uv += height * scale * vec2(dot(view, t), dot(view, b));
    }
    if (nBumpMode >= 1) {
        normal = FromTangentSpace(texture(Texture2, uv).xyz * 2.0 - 1.0, normal, vTangent);
    }
    vec2 lappingUv = vTexCoord * Pixel[7].zw;
    if (TextureLapping >= 2) {
        normal = FromTangentSpace(texture(Texture4, lappingUv).xyz * 2.0 - 1.0, normal, vTangent);
    }

    vec4 colour = vColour;
    if (nTexture != 0) {
        colour *= texture(Texture0, uv);
    }
    if (TextureLapping == 1 || TextureLapping == 2) {
        vec4 lapping = texture(Texture3, lappingUv);
        colour.rgb = mix(colour.rgb, lapping.rgb, lapping.a);
    }
    if (nLightMap != 0) {
        colour.rgb *= texture(Texture1, vTexCoord1).rgb;
    }
    vec3 light = vec3(1.0);
    if (nLighting != 0) {
        float d = dot(normal, Pixel[0].xyz);
        light = Pixel[3].xyz + Pixel[1].xyz * max(d, 0.0) + Pixel[2].xyz * max(-d, 0.0);
        colour.rgb *= light;
        if (nSpecularMode != 0) {
            vec3 h = normalize(Pixel[0].xyz + view);
            colour.rgb += Pixel[10].xyz * pow(max(dot(normal, h), 0.0), Pixel[10].w * 32.0);
        }
        colour.rgb = colour.rgb * vExtinction + vScatter;
        if (Pixel[12].x == 0.0) {
            colour.rgb = Tone(colour.rgb);
        }
    }
    // The shadow map covers the view from the split's depth on; a surface the light grazes stands
    // further off its own stored depth.
    if (nShadowMode != 0 && vShadowPos.w != 0.0 && vClipDepth.y != 0.0 &&
        vClipDepth.x / vClipDepth.y >= Pixel[9].z) {
        vec3 s = vShadowPos.xyz / vShadowPos.w;
        float bias = Pixel[9].y;
        vec3 surface = dot(vNormal, vNormal) > 0.0 ? normalize(vNormal) : vec3(0.0, 0.0, 1.0);
        if (dot(Pixel[12].yzw, Pixel[12].yzw) > 0.0) {
            float c = clamp(abs(dot(surface, Pixel[12].yzw)), 0.1, 1.0);
            bias *= 1.0 + sqrt(1.0 - c * c) / c;
        }
        if (all(greaterThanEqual(s.xy, vec2(0.0))) && all(lessThanEqual(s.xy, vec2(1.0))) &&
            min(s.z, 1.0) - bias > texture(Texture5, s.xy).r) {
            colour.rgb *= 1.0 - Pixel[9].x;
        }
    }
    // The add colour brightens; its alpha never changes how opaque the mesh is.
    colour.rgb += vAddColour.rgb;
    if (Grayscale != 0) {
        float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
        colour.rgb = mix(colour.rgb, vec3(grey), Pixel[8].z);
    }
    colour.rgb = mix(vFogColour, colour.rgb, vFog);
#ifdef SOFTFOGEDGE
    if (vScreenPos.w != 0.0) {
        float scene = texture(Texture6, vScreenPos.xy / vScreenPos.w).r;
        colour.a *= clamp((scene - vDepth) * Pixel[11].x, 0.0, 1.0);
    }
#endif
#ifdef ALPHATEST
    if (colour.a < Pixel[8].w) {
        discard;
    }
#endif
    if (nDebug == 1) {
        colour = vec4(normal * 0.5 + 0.5, 1.0);
    } else if (nDebug == 3) {
        colour = nTexture != 0 ? texture(Texture0, uv) : vColour;
    } else if (nDebug == 4) {
        colour = vec4(vec3(vDepth), 1.0);
    }
    if (nZ != 0) {
        colour = vec4(vec3(vDepth), 1.0);
    }
    Target = colour;
}
)";

// ---- ShadowMap: depth from the light

const char* const kShadowOutput = R"(#define SHADOW_VARYINGS(q) q vec2 vTexCoord; q float vDepth;
)";

// The shadow vertex shader is cut in two here so that the skinned variant can put its bone block
// between the halves. Shadow instancing needs one matrix per instance where the mesh draw needs
// five, so 64 instances take 4096 bytes, the size of the shadow instance buffer. The binding names
// have to stay in step with the buffers: VSConstants0 is the single matrix, VSConstants1 the
// palette and VSConstants3 the instances. The blend attributes are declared for both variants,
// though only the skinned body reads them.
const char* const kShadowVertexHead = R"(layout(location = 0) in vec3 Position;
layout(location = 5) in vec2 TexCoord;
layout(location = 8) in uvec4 BlendIndices;
layout(location = 9) in vec4 BlendWeights;

layout(std140) uniform VSConstants0 { mat4 ShadowMatrix; };
layout(std140) uniform VSConstants3 { mat4 ShadowInstances[64]; };
)";

// SHADOW_VARYINGS comes from the ShadowMap folder's output file, so that text has to stand before
// this one. Skinning comes first because both the single matrix and the instance matrices take the
// posed position. The depth is raised to 0 before gl_Position and vDepth are written, which keeps
// the rasterised depth and the stored colour in agreement: a caster at z = -0.3 with w = 1 is kept
// and stores 0. Clamping only one of them would either clip the caster or store a negative depth.
const char* const kShadowVertexBody = R"(
SHADOW_VARYINGS(out)

void main()
{
    vec4 position = vec4(Position, 1.0);
#ifdef SHADOW_SKINNING
    vec3 p = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        int b = int(BlendIndices[k]) * 3;
        p += BlendWeights[k] * vec3(dot(position, ShadowBones[b]), dot(position, ShadowBones[b + 1]),
                                    dot(position, ShadowBones[b + 2]));
    }
    position = vec4(p, 1.0);
#endif
#ifdef DRAWINSTANCING
    vec4 clip = position * ShadowInstances[gl_InstanceID];
#else
    vec4 clip = position * ShadowMatrix;
#endif
    // Casters nearer the light than the map's depth range still cast: they are laid flat on its near
    // end instead of being clipped away.
    clip.z = max(clip.z, 0.0);
    gl_Position = clip;
    vDepth = clip.w != 0.0 ? clip.z / clip.w : 0.0;
    vTexCoord = TexCoord;
}
)";

// The depth goes into red, green and blue alike; the mesh pixel shader compares against red, so
// that channel must keep it. The alpha comparison is strict: with a reference of 0.5, a texel of
// exactly 0.5 still casts and one of 0.49 does not. This matches the test in the mesh pixel
// shader, but the reference comes from a small buffer of its own here and from Pixel[8].w there,
// so both have to be filled for a cut-out mesh and its shadow to agree.
const char* const kShadowPixel = R"(uniform sampler2D Texture0;
layout(std140) uniform PSConstants0 { vec4 AlphaReference; };

SHADOW_VARYINGS(in)
layout(location = 0) out vec4 Target;

void main()
{
#ifdef ALPHATEST
    if (texture(Texture0, vTexCoord).a < AlphaReference.x) {
        discard;
    }
#endif
    Target = vec4(vec3(vDepth), 1.0);
}
)";

// ---- Filter: full-screen passes

const char* const kFilterOutput = R"(#define FILTER_VARYINGS(q) q vec4 vColour; q vec2 vTexCoord;
)";

// Positions arrive in target pixels with y growing downwards; the negative y scale turns them
// over. On an 800 by 600 target the pixel (0, 0) goes to (-1, 1), (200, 150) to (-0.5, 0.5) and
// (800, 600) to (1, -1). The incoming w passes through unchanged, so it has to be 1 for a vertex
// to land on its pixel after the perspective divide. A zero width or height has no finite scale,
// which is why FilterToScreen refuses it. The swizzle turns blue-first vertex colours into the
// shader's red-first order.
const char* const kFilterVertex = R"(layout(location = 0) in vec4 Position;
layout(location = 1) in vec4 Colour;
layout(location = 2) in vec2 TexCoord;

// 2 / width, -2 / height, -1, 1: target pixels to clip space.
layout(std140) uniform VSConstants0 { vec4 ToScreen; };

FILTER_VARYINGS(out)

void main()
{
    gl_Position = vec4(Position.x * ToScreen.x + ToScreen.z, Position.y * ToScreen.y + ToScreen.w, Position.z,
                       Position.w);
    vColour = Colour.bgra;
    vTexCoord = TexCoord;
}
)";

// The blur files differ only in their tap count and weighting.
const char* const kShadeOffBody = R"(uniform sampler2D Texture0;
// Per tap: x offset, y offset, weight.
layout(std140) uniform PSConstants0 { vec4 Taps[32]; };

FILTER_VARYINGS(in)
layout(location = 0) out vec4 Target;

void main()
{
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < TAPS; ++i) {
#if defined(WEIGHTED)
        float weight = Taps[i].z;
#elif defined(GAUSSIAN)
        float x = float(i - TAPS / 2) / (float(TAPS) / 4.0);
        float weight = exp(-0.5 * x * x);
#else
        float weight = 1.0;
#endif
        sum += texture(Texture0, vTexCoord + Taps[i].xy) * weight;
        total += weight;
    }
    Target = total > 0.0 ? sum / total : vec4(0.0);
}
)";

// Texture0 is the picture at focus and Texture1 the one that takes over as the blend grows.
// Dividing by the depth makes the blur uneven around the focus. With the focus at 100 and a blur
// factor of 1, a depth of 200 gives 100 / 200 = 0.5, while a depth of 50 already gives 50 / 50 =
// 1, and anything nearer is clamped. Behind the focus the quotient approaches 1 without reaching
// it. The test for depth 0 also keeps the division defined. Only the first vector is read; the
// array has the full size of the filter buffer.
const char* const kDepthOfField = R"(uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
// Far plane, focus depth, blur per distance from the focus relative to the depth.
layout(std140) uniform PSConstants0 { vec4 Values[32]; };

FILTER_VARYINGS(in)
layout(location = 0) out vec4 Target;

void main()
{
    // The Z map holds depth over the far plane; 0 where nothing was drawn, as far as can be.
    float depth = texture(Texture2, vTexCoord).r * Values[0].x;
    float away = depth > 0.0 ? abs(depth - Values[0].y) / depth : 1.0;
    float blend = clamp(away * Values[0].z, 0.0, 1.0);
    Target = mix(texture(Texture0, vTexCoord), texture(Texture1, vTexCoord), blend);
}
)";

// With a full nearness of 10 and a ramp of 4 units (a factor of 0.25), a sample 6 units nearer
// counts 0, one 8 units nearer 0.5 and one 10 or more nearer 1. There is no upper limit, so a
// surface far in front occludes in full. The offsets shrink with depth to keep the radius constant
// in view units, and the 0.5 converts clip space, two units wide, to texture coordinates. The sum
// is divided by 24 even when samples are skipped, so undrawn surroundings lighten the result. The
// offsets fill Values[3] to Values[26].
const char* const kAmbientOcclusion = R"(uniform sampler2D Texture0;
// Strength, 1 / the depth over which a nearer sample comes to count in full, the nearness at which it does;
// near and far plane; the projection's inverse and forward scales; 24 sample offsets in view units.
layout(std140) uniform PSConstants0 { vec4 Values[32]; };

FILTER_VARYINGS(in)
layout(location = 0) out vec4 Target;

// How much a sample lying `nearer` view units before the pixel occludes it: nothing up to the ramp's start,
// in full from its end on; without a ramp, in full from the end on.
float Occludes(float nearer)
{
    if (nearer <= 0.0) {
        return 0.0;
    }
    if (Values[0].y == 0.0) {
        return nearer >= Values[0].z ? 1.0 : 0.0;
    }
    return clamp(1.0 - (Values[0].z - nearer) * Values[0].y, 0.0, 1.0);
}

void main()
{
    // The Z map holds depth over the far plane; 0 where nothing was drawn, which nothing occludes and which
    // occludes nothing.
    float depth = texture(Texture0, vTexCoord).r * Values[1].y;
    float occlusion = 0.0;
    if (depth > 0.0) {
        // View units across the view plane at the pixel's depth, in texture coordinates.
        vec2 scale = 0.5 * Values[2].zw / depth;
        for (int i = 0; i < 24; ++i) {
            float around = texture(Texture0, vTexCoord + Values[3 + i].xy * scale).r * Values[1].y;
            if (around > 0.0) {
                occlusion += Occludes(depth - around);
            }
        }
    }
    // White, covering by the occlusion: laid over the frame by its alpha it shades towards the post colour.
    Target = vec4(1.0, 1.0, 1.0, clamp(Values[0].x * occlusion / 24.0, 0.0, 1.0));
}
)";

const char* const kBicubic = R"(uniform sampler2D Texture0;
layout(std140) uniform PSConstants0 {
    vec4 TextureSize;
    vec4 ClampMaxSrcPos;
    vec4 UVOffset[16];
};

FILTER_VARYINGS(in)
layout(location = 0) out vec4 Target;

vec4 Weights(float f)
{
    float g = 1.0 - f;
    return vec4(-f * (f - 1.0) * (f - 1.0), (f - 1.0) * (f * f - f - 1.0), -f * (g * g - g - 1.0),
                (f - 1.0) * f * f);
}

void main()
{
    vec2 p = vTexCoord * TextureSize.xy;
    vec2 f = fract(p);
    // The texel the position lies in; its samples are taken at texel centres.
    vec2 base = (p - f + 0.5) / TextureSize.xy;
    vec4 wx = Weights(f.x);
    vec4 wy = Weights(f.y);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            sum += texture(Texture0, base + UVOffset[i * 4 + j].xy) * wx[j] * wy[i];
        }
    }
    Target = sum;
}
)";

// One file of the development folder as two pieces of text that are joined on lookup, so that
// several files can share one long body. The pointers refer to string constants that live as long
// as the program, and nothing here owns or frees them.
struct SFile {
    // Part of the lookup key, because shader_vs_output.fx exists once in each of the three folders
    // with different contents.
    const char* folder;
    const char* name;
    // Comes first in the joined text, so defines that steer the body, such as TAPS, belong here.
    const char* head;
    // An empty string when the head is the whole file; it must not be null, since it is appended
    // to a std::string.
    const char* body;
};

// Each pair of folder and name should occur once, as the lookup stops at the first match. The row
// for the skinned shadow shader is special: its body holds only the palette block and a define,
// and BuiltInMeshShaderFile adds the real body. A blur may have at most 32 taps, the length of its
// array. GAUSSIAN computes its weights from the tap count: with 5 taps the distances are divided
// by 1.25, giving about 0.278, 0.726, 1, 0.726 and 0.278 before the division by their total.
const SFile kFiles[] = {
    {"Renderer", "shader_vs_output.fx", kRendererOutput, ""},
    {"Renderer", "shader_vs.fx", kRendererVertex, ""},
    {"Renderer", "shader_ps.fx", kRendererPixel, ""},
    {"ShadowMap", "shader_vs_output.fx", kShadowOutput, ""},
    {"ShadowMap", "vs_shadowmap.fx", kShadowVertexHead, kShadowVertexBody},
    {"ShadowMap", "vs_shadowmap_blend.fx", kShadowVertexHead,
     "#define SHADOW_SKINNING\nlayout(std140) uniform VSConstants1 { vec4 ShadowBones[768]; };\n"},
    {"ShadowMap", "ps_shadowmap.fx", kShadowPixel, ""},
    {"Filter", "shader_vs_output.fx", kFilterOutput, ""},
    {"Filter", "vs.fx", kFilterVertex, ""},
    {"Filter", "ps_bicubic.fx", kBicubic, ""},
    {"Filter", "ps_ssao.fx", kAmbientOcclusion, ""},
    {"Filter", "ps_dof.fx", kDepthOfField, ""},
    {"Filter", "ps_shadeoff3.fx", "#define TAPS 3\n", kShadeOffBody},
    {"Filter", "ps_shadeoff3w.fx", "#define TAPS 3\n#define WEIGHTED\n", kShadeOffBody},
    {"Filter", "ps_shadeoff5.fx", "#define TAPS 5\n", kShadeOffBody},
    {"Filter", "ps_shadeoff5g.fx", "#define TAPS 5\n#define GAUSSIAN\n", kShadeOffBody},
    {"Filter", "ps_shadeoff5w.fx", "#define TAPS 5\n#define WEIGHTED\n", kShadeOffBody},
    {"Filter", "ps_shadeoff7.fx", "#define TAPS 7\n", kShadeOffBody},
    {"Filter", "ps_shadeoff9.fx", "#define TAPS 9\n", kShadeOffBody},
    {"Filter", "ps_shadeoff11.fx", "#define TAPS 11\n", kShadeOffBody},
    {"Filter", "ps_shadeoff11w.fx", "#define TAPS 11\n#define WEIGHTED\n", kShadeOffBody},
    {"Filter", "ps_shadeoff15w.fx", "#define TAPS 15\n#define WEIGHTED\n", kShadeOffBody},
};

}  // namespace

// Finds a file by exact, case-sensitive folder and name and writes its joined text. The result
// carries neither the option lines of a key nor kGlslFileHead, and it does not pull in the
// folder's output file, so the caller has to put these in front. When nothing matches, the text
// keeps what it held before.
bool BuiltInMeshShaderFile(const std::string& folder, const std::string& name, std::string& text)
{
    for (const SFile& file : kFiles) {
        if (folder == file.folder && name == file.name) {
            text = std::string(file.head) + file.body;
            // The skinned shadow vertex shader is the plain one with the palette in front of its body.
            if (name == "vs_shadowmap_blend.fx") {
                // The define has to come before the body, whose #ifdef SHADOW_SKINNING tests it,
                // and ShadowBones has to be declared before main reads it. The plain join above
                // would yield a shader without a main. The head is named directly here, so
                // changing it in the table row alone has no effect on this file.
                text = std::string(kShadowVertexHead) + file.body + kShadowVertexBody;
            }
            return true;
        }
    }
    return false;
}

// Lists every built-in file under its path within the development folder, such as Filter\vs.fx, in
// table order. Unlike the single lookup, each text here starts with kGlslFileHead.
std::vector<std::pair<std::string, std::string>> BuiltInMeshShaderFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const SFile& file : kFiles) {
        // The entry is added with an empty text first so that the lookup can write straight into
        // its place in the list.
        files.emplace_back(std::string(file.folder) + "\\" + file.name, std::string());
        // The result needs no check, because the folder and name come from the same table that the
        // lookup searches.
        BuiltInMeshShaderFile(file.folder, file.name, files.back().second);
        // This has to follow the lookup, which assigns the whole text and would overwrite a head
        // put in earlier.
        files.back().second.insert(0, kGlslFileHead);
    }
    return files;
}

}  // namespace graphengined3d11
