// CPU skinning with four influences per vertex: the dual-quaternion blend of the skinned mesh
// against the plain linear blend of the joint matrices, on the same skeleton and vertices.
// Both run in one process; the ratio of their median times is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "MedianRatio.h"
#include "mathf/DualQuat.h"
#include "mathf/Matrix34.h"
#include "mathf/Quaternion.h"
#include "mathf/Vector3D.h"

using namespace mathf;

namespace {

// Skins the same random vertices in two ways and compares the time. Scene holds the joints, bind
// positions, influences and weights, is built once and is shared by both benchmarks, which also
// write to the same out array. Each blends a vertex's joints into one Matrix34 and sends the bind
// position through it, so the difference lies in how that matrix is made. The dual-quaternion side
// also pays for converting the joints in each iteration.
constexpr int kJoints = 40;
constexpr int kVertices = 4096;
constexpr int kInfluences = 4;

struct Scene {
    std::vector<Matrix34> joints;
    std::vector<DualQuat> jointDQ;
    std::vector<Vector3D> bind, out;
    std::vector<int> index;     // kInfluences per vertex
    std::vector<float> weight;  // kInfluences per vertex, summing to 1

    Scene() {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int j = 0; j < kJoints; ++j) {
            Vector3D axis;
            // z lies between 1 and 3, so the axis can't have zero length when it is made a unit
            // vector.
            axis.set(u(rng), u(rng), u(rng) + 2.0f);
            axis.unit();
            Quaternion q;
            q.setRotation(axis.x, axis.y, axis.z, 3.0f * u(rng));
            Vector3D t;
            t.set(10 * u(rng), 10 * u(rng), 10 * u(rng));
            Matrix34 m;
            m.set(q, t);
            joints.push_back(m);
        }
        // Only sized here; BM_DualQuatBlend fills it from joints in each iteration.
        jointDQ.resize(kJoints);
        std::uniform_int_distribution<int> pick(0, kJoints - 1);
        for (int v = 0; v < kVertices; ++v) {
            Vector3D p;
            p.set(u(rng), u(rng), u(rng));
            bind.push_back(p);
            float w[kInfluences], sum = 0;
            // Each raw weight is at least 0.1, so the sum can't be zero. Raw weights 0.5, 0.5, 1
            // and 2 sum to 4 and are stored as 0.125, 0.125, 0.25 and 0.5.
            for (float& x : w) sum += (x = 0.1f + (u(rng) + 1.0f));
            for (int i = 0; i < kInfluences; ++i) {
                index.push_back(pick(rng));
                weight.push_back(w[i] / sum);
            }
        }
        out.resize(kVertices);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_MatrixBlend(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        for (int v = 0; v < kVertices; ++v) {
            Matrix34 blend;
            blend.m.fill(0.0f);
            for (int i = 0; i < kInfluences; ++i) {
                const float w = s.weight[kInfluences * v + i];
                const auto& jm = s.joints[s.index[kInfluences * v + i]].m;
                for (int e = 0; e < 12; ++e) blend.m[e] += w * jm[e];
            }
            Vector3D p = s.bind[v];
            blend.transform(p);
            s.out[v] = p;
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_DualQuatBlend(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        // Once per frame: every joint's matrix to its dual quaternion.
        for (int j = 0; j < kJoints; ++j) s.jointDQ[j].set(s.joints[j]);
        for (int v = 0; v < kVertices; ++v) {
            DualQuat acc;
            acc.real.set(0, 0, 0, 0);
            acc.dual.set(0, 0, 0, 0);
            for (int i = 0; i < kInfluences; ++i) {
                float w = s.weight[kInfluences * v + i];
                const DualQuat& d = s.jointDQ[s.index[kInfluences * v + i]];
                // q and -q are the same rotation, but adding them with opposite signs cancels
                // them: at weights 0.5 and 0.5 the sum would be zero. Turning the weight's sign
                // keeps each joint on the side of the sum so far.
                if (i > 0 && d.real.dot(acc.real) < 0) w = -w;
                acc.addWeighted(d, w);
            }
            // Both halves must be scaled by the same factor to stay one transform: a real part of
            // length 0.8 means the dual part is multiplied by 1.25.
            float len = acc.real.normalize();
            acc.dual.mul(1.0f / len);
            Matrix34 blend;
            blend.set(acc);
            Vector3D p = s.bind[v];
            blend.transform(p);
            s.out[v] = p;
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

BENCHMARK(BM_MatrixBlend);
BENCHMARK(BM_DualQuatBlend);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double m = reporter.median("BM_MatrixBlend"), d = reporter.median("BM_DualQuatBlend");
    // Times are divided, not speeds, so a value above 1 means the dual-quaternion blend is the
    // slower one.
    if (m > 0 && d > 0)
        std::printf(
            "dual-quaternion blend / matrix blend, median CPU time for %d vertices x %d influences: %.2f\n",
            kVertices, kInfluences, d / m);
    benchmark::Shutdown();
    return 0;
}
