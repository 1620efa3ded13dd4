// CPU skinning of the skinned mesh (one matrix per influence group, from the joint or the
// dual-quaternion blend of its joints) on a synthetic mesh of 8000 vertices and 60 joints with 1,
// 2 and 4 influences, against a plain per-vertex linear blend of the joint matrices over the same
// data in the same run; and the per-frame cost of skinning the three demo dancers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AnimationContent.h"
#include "DancerModelContent.h"
#include "MedianRatio.h"
#include "SkeletonWriter.h"
#include "SkinnedMeshWriter.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "mathf/DualQuat.h"
#include "mathf/Matrix34.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"
#include "platform/DataInputStream.h"
#include "platform/InputStream.h"
#include "render3d/HNode.h"
#include "render3d/animation/Animation.h"
#include "render3d/opengles/SkinnedMesh11.h"

using render3d::opengles::SkinnedMesh11;

namespace {

// Measures SkinnedMesh11::applySkin on a generated mesh and on the demo dancers. Synthetic builds
// a model, passes it through the mesh writer and reader, and keeps a flat copy of the same joints,
// weights and positions for its own reference() loop. Dancers poses one skeleton with a demo move
// and binds each dancer's mesh to it. Both call statics() before anything else and are built on
// first use, outside the timed loops. main() turns the medians into speeds and a share of a frame.
constexpr int kVertices = 8000;
constexpr int kJoints = 60;
// Vertices that share joints and weights: a body part's ring or patch.
constexpr int kGroupSize = 40;

// Both Synthetic and Dancers call this, so either can be built first when only some benchmarks are
// run. The static keeps it to one run, so RM is not reset again after resources have been put into
// it.
void statics() {
    static const bool done = [] {
        mathf::Vector3D::Vector3D_globalStaticCreate();
        mathf::Quaternion::Quaternion_globalStaticCreate();
        mathf::Matrix34::Matrix34_globalStaticCreate();
        mathf::DualQuat::DualQuat_globalStaticCreate();
        core::RM::reset();
        core::RM::initialize();
        debug::Debug::setEnabled(false);
        return true;
    }();
    (void)done;
}

std::shared_ptr<SkinnedMesh11> readMesh(const std::vector<uint8_t>& bytes) {
    platform::DataInputStream in(std::make_shared<platform::ByteArrayInputStream>(bytes));
    auto mesh = std::make_shared<SkinnedMesh11>();
    mesh->read(in);
    return mesh;
}

// Stores the written skeleton in RM under id and then creates the node tree by that id, so the
// resource has to be set first. Callers use separate ids, for instance 901, 902 and 904 for the
// synthetic skeletons.
std::shared_ptr<render3d::HNode> putSkeleton(int32_t id, const respack::SkeletonNode& root) {
    const std::vector<uint8_t> b = respack::writeSkeleton(root);
    auto a = core::newArray<int8_t>(b.size());
    std::copy(b.begin(), b.end(), a->data());
    core::RM::setResource(a, id, 2, 1, static_cast<int32_t>(b.size()));
    return render3d::HNode::create(id);
}

// The synthetic mesh and skeleton, and the same data per vertex for the reference loop.
struct Synthetic {
    std::shared_ptr<SkinnedMesh11> mesh;
    std::shared_ptr<render3d::HNode> skeleton;
    std::vector<mathf::Matrix34*> world;
    std::vector<mathf::Matrix34> inverseBind, skin;
    std::vector<float> bind, out;
    std::vector<int> joint;     // influences a vertex
    std::vector<float> weight;  // influences a vertex, summing to 1
    int influences;

    explicit Synthetic(int n) : influences(n) {
        statics();
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::uniform_int_distribution<int> pick(0, kJoints - 1);
        respack::SkinnedModel model;
        respack::SkeletonNode root{"root", std::nullopt, {}};
        for (int j = 0; j < kJoints; ++j) {
            const std::string name = "j" + std::to_string(j);
            // Nine elements of an identity rotation, then the translation in elements 9 to 11, the
            // layout reference() reads. The translations are random and not derived from the pose,
            // which is enough for timing.
            model.joints.push_back({name, {1, 0, 0, 0, 1, 0, 0, 0, 1, u(rng), u(rng), u(rng)}});
            root.children.push_back({name, std::nullopt, {}});
        }
        // 8000 / 40 gives 200 groups. kVertices has to stay a multiple of kGroupSize, since a
        // remainder would be dropped here while reference() still walks kVertices vertices.
        for (int g = 0; g < kVertices / kGroupSize; ++g) {
            std::vector<std::pair<int, float>> in;
            // Drawn once per group, so its 40 vertices have identical joints and weights and
            // differ in position only. The weights, between 0.2 and 2.2, go to the writer without
            // being normalised.
            for (int i = 0; i < n; ++i) in.emplace_back(pick(rng), 0.2f + (u(rng) + 1.0f));
            for (int k = 0; k < kGroupSize; ++k) {
                respack::SkinnedModel::Vertex v;
                v.position = {u(rng), u(rng), u(rng)};
                v.influences = in;
                model.vertices.push_back(v);
            }
        }
        // One triangle is enough, because the work measured is per vertex and nothing is drawn.
        model.subMeshes = {{"m", {0, 1, 2}}};
        mesh = readMesh(respack::writeSkinnedMesh(model));
        skeleton = putSkeleton(900 + n, root);
        for (int j = 0; j < kJoints; ++j) {
            // The nodes are found by name, so this has to spell the names exactly as the loop that
            // made the joints did.
            auto node = skeleton->findInHierarchy(core::toString16("j" + std::to_string(j)));
            mathf::Vector3D axis;
            axis.set(u(rng), u(rng), u(rng) + 2.0f);
            axis.unit();
            mathf::Quaternion q;
            q.setRotation(axis.x, axis.y, axis.z, 1.5f * u(rng));
            mathf::Vector3D t;
            t.set(u(rng), u(rng), u(rng));
            // The world transform is written directly, with no updateWorld() afterwards, so the
            // mesh and the reference loop both see this pose.
            node->getWorldTransform().set(q, t);
            // Points into the node itself; the skeleton member keeps the nodes alive for as long
            // as these pointers are used.
            world.push_back(&node->getWorldTransform());
            mathf::Matrix34 ib;
            for (int e = 0; e < 12; ++e)
                ib.m[static_cast<std::size_t>(e)] =
                    model.joints[static_cast<std::size_t>(j)].inverseBind[static_cast<std::size_t>(e)];
            inverseBind.push_back(ib);
        }
        skin.resize(kJoints);
        mesh->setSkeleton(skeleton);
        // Flattens the model in vertex order, so influence i of vertex v sits at v * influences +
        // i: with 4 influences, vertex 10 owns entries 40 to 43.
        for (const auto& v : model.vertices) {
            bind.insert(bind.end(), v.position.begin(), v.position.end());
            float sum = 0;
            // The reference loop adds matrices without dividing afterwards, so its weights must
            // sum to 1: raw weights 0.5 and 1.5 become 0.25 and 0.75.
            for (const auto& [j, w] : v.influences) sum += w;
            for (const auto& [j, w] : v.influences) {
                joint.push_back(j);
                weight.push_back(w / sum);
            }
        }
        out.resize(bind.size());
    }

    // Per vertex: the weighted sum of its joints' matrices, then the bind position through it.
    void reference() {
        // Each joint's skin matrix is its world matrix times its inverse bind matrix, so a
        // position goes through the inverse bind first. Doing this once per call, ahead of the
        // vertices, costs 60 products instead of one per influence.
        for (int j = 0; j < kJoints; ++j) {
            skin[static_cast<std::size_t>(j)].set(*world[static_cast<std::size_t>(j)]);
            skin[static_cast<std::size_t>(j)].postMultiply(inverseBind[static_cast<std::size_t>(j)]);
        }
        for (int v = 0; v < kVertices; ++v) {
            float m[12] = {};
            for (int i = 0; i < influences; ++i) {
                const std::size_t at = static_cast<std::size_t>(v * influences + i);
                const float w = weight[at];
                const auto& jm = skin[static_cast<std::size_t>(joint[at])].m;
                for (int e = 0; e < 12; ++e) m[e] += w * jm[static_cast<std::size_t>(e)];
            }
            const float* p = &bind[static_cast<std::size_t>(3 * v)];
            float* o = &out[static_cast<std::size_t>(3 * v)];
            // The matrix is stored by columns: elements 0 to 2, 3 to 5 and 6 to 8 multiply x, y
            // and z, and 9 to 11 are the translation.
            o[0] = m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9];
            o[1] = m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10];
            o[2] = m[2] * p[0] + m[5] * p[1] + m[8] * p[2] + m[11];
        }
    }
};

// n is both the influence count and the index into s, so it has to stay between 0 and 4. Each
// count gets one object, which the mesh and reference benchmarks share and so run on equal data.
Synthetic& synthetic(int n) {
    static std::unique_ptr<Synthetic> s[5];
    if (!s[n]) s[n] = std::make_unique<Synthetic>(n);
    return *s[n];
}

void BM_SkinnedMesh(benchmark::State& state) {
    Synthetic& s = synthetic(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.mesh->applySkin(false);
        // Together with the clobber below, this makes the compiler treat the skinned vertices as
        // read, so the work can't be dropped.
        benchmark::DoNotOptimize(s.mesh->getSkinnedVertices().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_ReferenceLoop(benchmark::State& state) {
    Synthetic& s = synthetic(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.reference();
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// The three demo dancers on the demo skeleton, posed by a demo move: one frame's skinning.
struct Dancers {
    std::vector<std::shared_ptr<SkinnedMesh11>> meshes;
    std::shared_ptr<render3d::HNode> skeleton;
    int vertices = 0;
    // The order matters: the skeleton must exist before the animation is created on it, and
    // updateWorld() follows update() so that the world transforms reflect the new pose. The meshes
    // then share that one skeleton and so have the same pose.
    Dancers() {
        statics();
        skeleton = putSkeleton(respack::kDancerSkeletonId, respack::dancerSkeleton());
        const std::vector<uint8_t> move = respack::writeAnimation(respack::demoMove("toprock"));
        auto a = core::newArray<int8_t>(move.size());
        std::copy(move.begin(), move.end(), a->data());
        // The id has to match the one given to Animation::create on the next line.
        core::RM::setResource(a, 1112, 2, 1, static_cast<int32_t>(move.size()));
        render3d::animation::Animation::create(1112, skeleton)->update(0.6f, 1.0f);
        skeleton->updateWorld(mathf::Matrix34());
        for (int d = 0; d < respack::kDancerCount; ++d) {
            meshes.push_back(readMesh(respack::writeSkinnedMesh(respack::dancerModel(d))));
            meshes.back()->setSkeleton(skeleton);
            vertices += meshes.back()->getVertexCount();
        }
    }
};

Dancers& dancers() {
    static Dancers d;
    return d;
}

void BM_ThreeDancers(benchmark::State& state) {
    Dancers& d = dancers();
    for (auto _ : state) {
        // One iteration skins all the dancers, so the median is directly the cost of one frame.
        for (auto& m : d.meshes) m->applySkin(false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * d.vertices);
}

BENCHMARK(BM_SkinnedMesh)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_ReferenceLoop)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_ThreeDancers);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Median CPU time per iteration is in nanoseconds.
    for (int n : {1, 2, 4}) {
        const double mesh = reporter.median("BM_SkinnedMesh/" + std::to_string(n));
        const double ref = reporter.median("BM_ReferenceLoop/" + std::to_string(n));
        // The reference time is divided by the mesh time, so a ratio above 1 means the skinned
        // mesh is faster. A median of 2000000 ns is 2 ms and prints as 4000 vertices/ms.
        if (mesh > 0 && ref > 0)
            std::printf(
                "%d influence%s: skinned mesh %.0f vertices/ms, reference loop %.0f vertices/ms, ratio "
                "%.2f\n",
                n, n == 1 ? "" : "s", kVertices / (mesh / 1e6), kVertices / (ref / 1e6), ref / mesh);
    }
    const double three = reporter.median("BM_ThreeDancers");
    // A median of 330000 ns prints as 330.0 us and 1.00 % of a 33 ms frame. dancers() is reached
    // only when there is a result, so a run without this benchmark doesn't build them here.
    if (three > 0)
        std::printf("three demo dancers (%d vertices): %.1f us a frame, %.2f %% of 33 ms\n",
                    dancers().vertices, three / 1e3, three / 1e6 / 33.0 * 100.0);
    benchmark::Shutdown();
    return 0;
}
