/*
 * Builds the dancers' skinned models from coloured boxes and checks that the tables refer to
 * models that exist. The generator reads the arguments of a "gen dancer" line, dancerModel() turns
 * the skeleton into joint positions and lays a box along each listed bone, then adds a head and
 * hair, and the finished mesh is written to bytes and read back before it becomes an entry.
 * Builder appends to one shared model, so joint indexes follow the order in which the bones first
 * name the joints. The table checks run apart from this, in the emit step of a content stage.
 */
#include "DancerModelContent.h"

#include <cmath>
#include <map>
#include <memory>

#include "AnimationContent.h"
#include "SourceTableView.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "render3d/opengles/SkinnedMesh11.h"

namespace respack {

namespace {

using Vec = std::array<float, 3>;

Vec add(Vec a, Vec b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec sub(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec scale(Vec a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(Vec a, Vec b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Divides by the vector's length, so the vector must not be zero; box() therefore needs two
// distinct end points.
Vec unit(Vec a) { return scale(a, 1.0f / std::sqrt(dot(a, a))); }

// The values index Palette::part, so their order must stay that of the colours in kPalettes.
enum Part { SHIRT, TROUSERS, SKIN, SHOES, HAIR };

// Each colour is 0xRRGGBB. A dancer count raised without a new row in kPalettes would leave that
// dancer's colours zero, which is black.
struct Palette {
    uint32_t part[5];
};
// RGB of shirt, trousers, skin, shoes and hair per dancer.
constexpr Palette kPalettes[kDancerCount] = {
    {{0xD03030, 0x203060, 0xE0B090, 0xF0F0F0, 0x302018}},
    {{0xE0C020, 0x202020, 0x8A5A3C, 0xC02020, 0x101010}},
    {{0x30A050, 0x707070, 0xC89070, 0x2040C0, 0xA06020}},
};

struct Bone {
    std::string from, to;  // joints at the two ends; the box follows `from`
    float halfWidth;
    Part part;
};

// The boxes: each from a joint to its child, the box following the first joint.
const std::vector<Bone>& bones() {
    // Each joint ends at most one bone here, which lets dancerModel() keep a single predecessor
    // per joint. UpperBody, the shoulders and the upper legs end none, so their boxes start
    // without a blend.
    static const std::vector<Bone> b = {
        {"UpperBody", "Spine", 0.13f, TROUSERS},
        {"Spine", "Spine1", 0.14f, SHIRT},
        {"Spine1", "Spine2", 0.15f, SHIRT},
        {"Spine2", "Neck", 0.16f, SHIRT},
        {"Neck", "Head", 0.05f, SKIN},
        {"LeftShoulder", "LeftArm", 0.06f, SHIRT},
        {"LeftArm", "LeftForeArm", 0.055f, SHIRT},
        {"LeftForeArm", "LeftHand", 0.045f, SKIN},
        {"RightShoulder", "RightArm", 0.06f, SHIRT},
        {"RightArm", "RightForeArm", 0.055f, SHIRT},
        {"RightForeArm", "RightHand", 0.045f, SKIN},
        {"LeftUpLeg", "LeftLeg", 0.08f, TROUSERS},
        {"LeftLeg", "LeftFoot", 0.065f, TROUSERS},
        {"LeftFoot", "LeftToeBase", 0.05f, SHOES},
        {"RightUpLeg", "RightLeg", 0.08f, TROUSERS},
        {"RightLeg", "RightFoot", 0.065f, TROUSERS},
        {"RightFoot", "RightToeBase", 0.05f, SHOES},
    };
    return b;
}

// Walks the tree depth first and sums translations only, taken from elements 9 to 11 of each local
// matrix; a node without a matrix sits on its parent. With a parent at (0, 1, 0) and a child
// translation of (0, 0.2, 0) the child lands at (0, 1.2, 0). The position is passed by value, so
// siblings do not shift each other.
void collect(const SkeletonNode& n, Vec at, const std::string& parent, std::map<std::string, Vec>& world,
             std::map<std::string, std::string>& parents) {
    if (n.local) at = add(at, {(*n.local)[9], (*n.local)[10], (*n.local)[11]});
    world[n.name] = at;
    parents[n.name] = parent;
    for (const auto& c : n.children) collect(c, at, n.name, world, parents);
}

// Appends joints, vertices and triangles to the model it refers to. The model must outlive it and
// must already have its first submesh when box() is called.
class Builder {
  public:
    explicit Builder(SkinnedModel& m) : mModel(m) {}

    // Returns the joint's index, adding it on first use. Later calls with the same name ignore
    // bindAt, so every caller must pass the same bind position. The matrix moves the joint to the
    // origin: one bound at (0, 1, 0) gets the translation (0, -1, 0).
    int joint(const std::string& name, const Vec& bindAt) {
        auto it = mJoints.find(name);
        if (it != mJoints.end()) return it->second;
        const int index = static_cast<int>(mModel.joints.size());
        // The inverse bind matrix: the skeleton's bind pose has no rotations.
        mModel.joints.push_back({name, {1, 0, 0, 0, 1, 0, 0, 0, 1, -bindAt[0], -bindAt[1], -bindAt[2]}});
        mJoints[name] = index;
        return index;
    }

    // A box from a to b, half width w across; the ring at a follows ringA, the ring at b ringB.
    void box(Vec a, Vec b, float w, const std::vector<std::pair<int, float>>& ringA,
             const std::vector<std::pair<int, float>>& ringB, uint32_t rgb) {
        const Vec d = unit(sub(b, a));
        // The helper must not be parallel to d, or the cross product would vanish and unit() would
        // divide by zero. The z axis serves until d leans to within about 26 degrees of it (0.9 is
        // the cosine), then x takes over.
        const Vec helper = std::fabs(d[2]) < 0.9f ? Vec{0, 0, 1} : Vec{1, 0, 0};
        const Vec u = scale(unit(cross(d, helper)), w), v = scale(unit(cross(d, u)), w);
        Vec corner[8];
        for (int end = 0; end < 2; ++end)
            for (int k = 0; k < 4; ++k) {
                // k runs round the ring as (-u,-v), (+u,-v), (+u,+v), (-u,+v). Corners 0 to 3 lie
                // at a and 4 to 7 at b, an order that the face table and the choice of ring below
                // both rely on.
                const float su = (k == 0 || k == 3) ? -1.0f : 1.0f, sv = k < 2 ? -1.0f : 1.0f;
                corner[end * 4 + k] = add(add(end ? b : a, scale(u, su)), scale(v, sv));
            }
        const Vec centre = scale(add(a, b), 0.5f);
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        // Sides a shade apart, so that the boxes read as solid without lights.
        const float shade[6] = {0.75f, 1.0f, 0.9f, 0.8f, 0.95f, 0.7f};
        for (int f = 0; f < 6; ++f) {
            // Every face gets four vertices of its own, 24 per box, because the colour is stored
            // per vertex and neighbouring faces differ in shade.
            const int base = static_cast<int>(mModel.vertices.size());
            // The product is cut to a whole number: a red of 0xD0 (208) at shade 0.75 becomes 156.
            // Shades must stay within 0 to 1 for the result to fit a byte.
            const uint8_t r = static_cast<uint8_t>(((rgb >> 16) & 0xFF) * shade[f]);
            const uint8_t g = static_cast<uint8_t>(((rgb >> 8) & 0xFF) * shade[f]);
            const uint8_t bl = static_cast<uint8_t>((rgb & 0xFF) * shade[f]);
            for (int k = 0; k < 4; ++k) {
                SkinnedModel::Vertex vx;
                vx.position = corner[faces[f][k]];
                vx.influences = faces[f][k] < 4 ? ringA : ringB;
                vx.rgba = static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 |
                          static_cast<uint32_t>(bl) << 8 | 0xFF;
                mModel.vertices.push_back(vx);
            }
            // Counter-clockwise seen from outside: culling keeps the outer faces.
            const Vec p0 = corner[faces[f][0]], p1 = corner[faces[f][1]], p2 = corner[faces[f][2]];
            // The face table does not keep one winding, so each face is tested: its normal must
            // point the same way as the line from the box centre to the face. If it does not, the
            // last two corners of each triangle are swapped.
            const bool outward = dot(cross(sub(p1, p0), sub(p2, p0)), sub(p0, centre)) > 0;
            const int q[4] = {base, base + 1, base + 2, base + 3};
            auto& t = mModel.subMeshes[0].triangles;
            if (outward)
                t.insert(t.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
            else
                t.insert(t.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
        }
    }

  private:
    SkinnedModel& mModel;
    std::map<std::string, int> mJoints;
};

}  // namespace

SkinnedModel dancerModel(int n) {
    if (n < 0 || n >= kDancerCount) throw Error("no dancer " + std::to_string(n));
    const Palette& palette = kPalettes[n];
    std::map<std::string, Vec> world;
    std::map<std::string, std::string> parents;
    collect(dancerSkeleton(), {0, 0, 0}, "", world, parents);
    std::map<std::string, std::string> boneOf;  // joint -> the joint whose box reaches it
    for (const Bone& b : bones()) boneOf[b.to] = b.from;

    SkinnedModel m;
    m.colours = true;
    m.subMeshes = {{kDancerMaterial, {}}};
    Builder build(m);
    // Stops with the joint's name when the bone list and the skeleton disagree, instead of placing
    // a box at the origin.
    auto at = [&](const std::string& name) {
        auto it = world.find(name);
        if (it == world.end()) throw Error("dancer model: no node \"" + name + "\" in the dancer skeleton");
        return it->second;
    };
    for (const Bone& b : bones()) {
        const int from = build.joint(b.from, at(b.from)), to = build.joint(b.to, at(b.to));
        // The ring at the start follows this bone and the one before it (a bone's own box ends
        // there too), the ring at the end this bone and the next.
        std::vector<std::pair<int, float>> start{{from, 1.0f}}, end{{from, 0.5f}, {to, 0.5f}};
        // At the left elbow, for example, the upper arm's end ring and the forearm's start ring
        // both follow LeftArm and LeftForeArm by half, so the two boxes bend together. Weights of
        // a ring must add up to 1.
        auto before = boneOf.find(b.from);
        if (before != boneOf.end())
            start = {{build.joint(before->second, at(before->second)), 0.5f}, {from, 0.5f}};
        build.box(at(b.from), at(b.to), b.halfWidth, start, end, palette.part[b.part]);
    }
    // The head above its joint, and the hair on it, follow the head alone.
    const Vec head = at(kHeadNode);
    const int h = build.joint(kHeadNode, head);
    build.box(head, add(head, {0, 0.2f, 0}), 0.1f, {{h, 1.0f}}, {{h, 1.0f}}, palette.part[SKIN]);
    // The hair starts 0.03 below the top of the head box, is slightly wider and sits 0.01 further
    // back along z, so it wraps the crown and the two surfaces do not coincide.
    build.box(add(head, {0, 0.17f, -0.01f}), add(head, {0, 0.24f, -0.01f}), 0.105f, {{h, 1.0f}}, {{h, 1.0f}},
              palette.part[HAIR]);
    return m;
}

Entry dancerModelGenerator(const SourceGenerator& g, BuildContext&) {
    // A line without "dancer" yields -1, which dancerModel() rejects; the catch below adds the
    // line's position to that message.
    const int n = intArgument(g, "dancer", -1, 10);
    // The skeleton is in its own units; the model's position bias scales the skinned dancer to
    // the stage, as the game scales the skeleton's node positions (in 1/1000).
    const int scale = intArgument(g, "scale", 1000, 10);
    // Thrown outside the try block, since the catch there would wrap the error again and print the
    // position twice.
    if (scale <= 0) throw ContentError(g.pos, "dancer scale must be above 0 (in 1/1000)");
    try {
        SkinnedModel model = dancerModel(n);
        model.bias = {static_cast<float>(scale) / 1000.0f, 0.0f, 0.0f, 0.0f};
        std::vector<uint8_t> bytes = writeSkinnedMesh(model);
        // The game's reader takes it whole, with nothing left over.
        platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(bytes));
        render3d::opengles::SkinnedMesh11 mesh;
        mesh.read(in);
        if (in.available() != 0) throw Error(std::to_string(in.available()) + " bytes after the mesh");
        return Entry::byteBlock(std::move(bytes));
    } catch (const std::exception& e) {
        throw ContentError(g.pos, e.what());
    }
}

void checkDancerModels(const BuildContext& ctx) {
    // Table ids; the constants after them are column numbers counted from 0.
    constexpr int kObjects = 1886, kDancers = 2693;
    constexpr int kResource = 3, kType = 4, kModel = 1, kScale = 15;
    const SourceTableView v{ctx.set};
    const SourceTable* objects = v.byId(kObjects);
    const SourceTable* dancers = v.byId(kDancers);
    if (!objects) return;
    auto made = [&](int32_t id) {
        for (const auto& g : ctx.set.generators)
            if (g.kind == "dancer" && g.id == id) return true;
        return false;
    };
    for (int r = 0; r < v.rows(*objects); ++r) {
        const int32_t res = v.cell(*objects, r, kResource);
        // Rows of type 1 and rows with a negative resource are not held to this rule.
        if (v.cell(*objects, r, kType) != 1 && res >= 0 && !made(res))
            throw ContentError(v.pos(*objects, r, kResource), "skinned object " + std::to_string(r) +
                                                                  " names resource " + std::to_string(res) +
                                                                  ", which no 'gen dancer' line makes");
    }
    // The scale is column 15, so a dancer table with fewer than 16 columns is left unchecked.
    if (!dancers || dancers->columns <= kScale) return;
    for (int r = 0; r < v.rows(*dancers); ++r) {
        const int32_t o = v.cell(*dancers, r, kModel);
        // The range tests come first, so the object table is read only at rows it has.
        if (o < 0 || o >= v.rows(*objects) || v.cell(*objects, o, kType) == 1 ||
            v.cell(*objects, o, kResource) < 0)
            throw ContentError(v.pos(*dancers, r, kModel),
                               "dancer " + std::to_string(r) + ": model " + std::to_string(o) +
                                   " is no skinned object of the object definition table " +
                                   std::to_string(kObjects));
        if (v.cell(*dancers, r, kScale) <= 0)
            throw ContentError(v.pos(*dancers, r, kScale), "dancer " + std::to_string(r) + ": scale " +
                                                               std::to_string(v.cell(*dancers, r, kScale)) +
                                                               " is not above 0");
    }
}

ContentStage dancerModelStage() {
    ContentStage stage;
    stage.name = "dancer models";
    stage.emit = [](BuildContext& ctx) { checkDancerModels(ctx); };
    return stage;
}

}  // namespace respack
