// Throughput of each stage of the SMD pipeline, and of all three together, on a generated 50 MB
// mesh and a 50 MB animation held in memory. Every figure is in MB of input text per second, so
// the stages of one input can be compared with each other and with the whole.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "geometry/mirror_transform.hpp"
#include "io/output_stream.hpp"
#include "smd/mirror.hpp"
#include "smd/smd.hpp"
#include "smd_generator.hpp"

namespace {

using namespace ambimod;

constexpr std::size_t input_bytes = 50u << 20;

const std::string& mesh_text() {
    static const std::string text = [] {
        bench::GeneratorOptions options;
        options.target_bytes = input_bytes;
        options.spacing = bench::Spacing::double_blank;
        return bench::generate_mesh(options);
    }();
    return text;
}

const std::string& animation_text() {
    static const std::string text = [] {
        bench::GeneratorOptions options;
        options.target_bytes = input_bytes;
        options.spacing = bench::Spacing::single_blank;
        return bench::generate_animation(options);
    }();
    return text;
}

const std::string& input(const benchmark::State& state) {
    return state.range(0) == 0 ? mesh_text() : animation_text();
}

SmdFile parsed(const std::string& text) {
    Result<SmdFile> model = parse_smd(text);
    if (!model) std::abort();
    return std::move(*model);
}

// Takes the bytes and keeps only their count, so that writing costs no system call.
class NullSink final : public ByteSink {
  public:
    Result<void> write(const char* data, std::size_t size) override {
        benchmark::DoNotOptimize(data);
        bytes += size;
        return {};
    }
    Result<void> close() override { return {}; }
    std::size_t bytes = 0;
};

void name_input(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.SetLabel(state.range(0) == 0 ? "mesh" : "animation");
}

void BM_Read(benchmark::State& state) {
    const std::string& text = input(state);
    for (auto _ : state) {
        Result<SmdFile> model = parse_smd(text);
        benchmark::DoNotOptimize(model);
    }
    name_input(state, text);
}

void BM_Mirror(benchmark::State& state) {
    const std::string& text = input(state);
    const SmdFile model = parsed(text);
    const MirrorPlane plane;
    for (auto _ : state) {
        state.PauseTiming();
        SmdFile copy = model;
        state.ResumeTiming();
        mirror_smd_in_place(copy, plane);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = SmdFile{};  // freed outside the timed part
        state.ResumeTiming();
    }
    name_input(state, text);
}

void BM_Write(benchmark::State& state) {
    const std::string& text = input(state);
    const SmdFile model = parsed(text);
    for (auto _ : state) {
        NullSink sink;
        OutputStream out(sink);
        if (!write_smd(out, model) || !out.finish()) std::abort();
        benchmark::DoNotOptimize(sink.bytes);
    }
    name_input(state, text);
}

void BM_EndToEnd(benchmark::State& state) {
    const std::string& text = input(state);
    const MirrorPlane plane;
    for (auto _ : state) {
        SmdFile model = parsed(text);
        mirror_smd_in_place(model, plane);
        NullSink sink;
        OutputStream out(sink);
        if (!write_smd(out, model) || !out.finish()) std::abort();
        benchmark::DoNotOptimize(sink.bytes);
    }
    name_input(state, text);
}

// Argument 0 is the mesh, 1 the animation.
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mirror)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
