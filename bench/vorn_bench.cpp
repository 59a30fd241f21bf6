// vorn against its floors and a peer, side by side in one process and run.
//
//   alloc_floor     the allocations the C interface demands, nothing else
//   vorn_parse      vorn_parse + vorn_free_array
//   output_floor    alloc_floor + every record written in base64 to /dev/null
//   vorn_output     vorn_parse + the driver's record writer to /dev/null + free
//   scan_noop       the zero-copy pass with a visitor that only counts
//   scan_display    scan_noop in the display reading (the renderers' reading)
//   scan_runs       the same, the visitor taking plain characters in runs
//   peer_noop       md4c's parser with no-op callbacks
//   parse_cpp       vorn::parse, owned C++ objects
//   render_html     vorn::render to HTML, output to a sink that keeps nothing
//   peer_html       md4c's md_html on the same text, the same kind of sink
//   render_html_messages, peer_html_messages
//                   the same on the text cut into messages of about 120
//                   bytes, one call each
//   render_json, render_text   the other two formats
//   render_html_exact, render_text_exact
//                   the same in the exact reading (the others read the display way)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <md4c-html.h>
#include <md4c.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "floors.hpp"
#include "inputs.hpp"
#include "record_writer.hpp"
#include "vorn.h"
#include "vorn_core.hpp"
#include <vorn/render.hpp>

namespace {

using vorn::bench::Input;

int dev_null() {
  static const int fd = open("/dev/null", O_WRONLY);
  return fd;
}

bool write_fd(void* context, std::string_view bytes) {
  return ::write(*static_cast<int*>(context), bytes.data(), bytes.size()) >= 0;
}

void set_bytes(benchmark::State& state, const Input& in) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.text.size()));
}

// Minor page faults so far: memory mapped fresh and touched. On these
// virtual machines each costs about as much as writing its 4 KiB.
long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Reports the page faults per call of the timed loop since `before`.
void set_faults(benchmark::State& state, long before) {
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(page_faults() - before), benchmark::Counter::kAvgIterations);
}

void register_all(const Input& in) {
  const std::string& name = in.name;
  // Shared between the floors; built once, outside any timing.
  auto plan = std::make_shared<vorn::bench::Plan>();

  benchmark::RegisterBenchmark(("alloc_floor/" + name).c_str(), [&in, plan](benchmark::State& state) {
    if (plan->items.empty()) *plan = vorn::bench::make_plan(in.text);
    const long faults = page_faults();
    for (auto _ : state) {
      CVobjArray records = vorn::bench::allocate_records(*plan);
      benchmark::DoNotOptimize(records.ptr);
      vorn::bench::free_records(records);
    }
    set_faults(state, faults);
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("vorn_parse/" + name).c_str(), [&in](benchmark::State& state) {
    const long faults = page_faults();
    for (auto _ : state) {
      CVobjArray records = vorn_parse(in.text.c_str());
      benchmark::DoNotOptimize(records.ptr);
      vorn_free_array(records);
    }
    set_faults(state, faults);
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("output_floor/" + name).c_str(), [&in, plan](benchmark::State& state) {
    if (plan->items.empty()) *plan = vorn::bench::make_plan(in.text);
    for (auto _ : state) {
      CVobjArray records = vorn::bench::allocate_records(*plan);
      vorn::bench::write_floor(records, dev_null());
      vorn::bench::free_records(records);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("vorn_output/" + name).c_str(), [&in](benchmark::State& state) {
    int fd = dev_null();
    for (auto _ : state) {
      CVobjArray records = vorn_parse(in.text.c_str());
      {
        vorn::cli::OutputBuffer out(&write_fd, &fd);
        vorn::cli::write_records(records, out);
        out.flush();
      }
      vorn_free_array(records);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("scan_noop/" + name).c_str(), [&in](benchmark::State& state) {
    for (auto _ : state) {
      vorn::ObjectCounter v;
      vorn::scan(in.text, v);
      benchmark::DoNotOptimize(v.count);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("scan_display/" + name).c_str(), [&in](benchmark::State& state) {
    for (auto _ : state) {
      vorn::ObjectCounter v;
      vorn::scan(in.text, v, vorn::Reading::display);
      benchmark::DoNotOptimize(v.count);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("scan_runs/" + name).c_str(), [&in](benchmark::State& state) {
    for (auto _ : state) {
      vorn::RunCounter v;
      vorn::scan(in.text, v);
      benchmark::DoNotOptimize(v.count);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("peer_noop/" + name).c_str(), [&in](benchmark::State& state) {
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = 0;
    parser.enter_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
    for (auto _ : state) {
      const int rc = md_parse(in.text.data(), static_cast<MD_SIZE>(in.text.size()), &parser, nullptr);
      benchmark::DoNotOptimize(rc);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("parse_cpp/" + name).c_str(), [&in](benchmark::State& state) {
    for (auto _ : state) {
      auto objects = vorn::parse(in.text);
      benchmark::DoNotOptimize(objects.data());
    }
    set_bytes(state, in);
  });
}

// Output that is counted and dropped, the same for vorn and the peer.
struct Discard {
  std::size_t bytes = 0;
};

bool discard(void* context, const char*, std::size_t size) {
  static_cast<Discard*>(context)->bytes += size;
  return true;
}

void peer_discard(const MD_CHAR*, MD_SIZE size, void* context) {
  static_cast<Discard*>(context)->bytes += size;
}

void register_render(const Input& in) {
  const std::string& name = in.name;
  auto render_path = [&in](vorn::RenderFormat format, bool exact = false) {
    return [&in, format, exact](benchmark::State& state) {
      vorn::RenderOptions options;
      options.format = format;
      options.exact = exact;
      for (auto _ : state) {
        Discard out;
        vorn::render(in.text, options, vorn::RenderSink{&out, &discard});
        benchmark::DoNotOptimize(out.bytes);
      }
      set_bytes(state, in);
    };
  };
  benchmark::RegisterBenchmark(("render_html/" + name).c_str(), render_path(vorn::RenderFormat::html));
  benchmark::RegisterBenchmark(("render_json/" + name).c_str(), render_path(vorn::RenderFormat::json));
  benchmark::RegisterBenchmark(("render_text/" + name).c_str(), render_path(vorn::RenderFormat::text));
  benchmark::RegisterBenchmark(("render_html_exact/" + name).c_str(),
                               render_path(vorn::RenderFormat::html, true));
  benchmark::RegisterBenchmark(("render_text_exact/" + name).c_str(),
                               render_path(vorn::RenderFormat::text, true));
  // The same text through the stream renderer in pieces of a fixed size:
  // a token at a time (4 bytes) and as a reader of large blocks gets it.
  auto stream_path = [&in](vorn::RenderFormat format, std::size_t piece) {
    return [&in, format, piece](benchmark::State& state) {
      vorn::RenderOptions options;
      options.format = format;
      const std::string_view text = in.text;
      for (auto _ : state) {
        Discard out;
        vorn::RenderStream stream(options, vorn::RenderSink{&out, &discard});
        for (std::size_t at = 0; at < text.size(); at += piece) stream.push(text.substr(at, piece));
        stream.finish();
        benchmark::DoNotOptimize(out.bytes);
      }
      set_bytes(state, in);
    };
  };
  benchmark::RegisterBenchmark(("stream_html_4/" + name).c_str(), stream_path(vorn::RenderFormat::html, 4));
  benchmark::RegisterBenchmark(("stream_html_64k/" + name).c_str(),
                               stream_path(vorn::RenderFormat::html, 65536));
  benchmark::RegisterBenchmark(("stream_json_4/" + name).c_str(), stream_path(vorn::RenderFormat::json, 4));
  benchmark::RegisterBenchmark(("stream_text_4/" + name).c_str(), stream_path(vorn::RenderFormat::text, 4));
  benchmark::RegisterBenchmark(("peer_html/" + name).c_str(), [&in](benchmark::State& state) {
    for (auto _ : state) {
      Discard out;
      md_html(in.text.data(), static_cast<MD_SIZE>(in.text.size()), &peer_discard, &out, 0, 0);
      benchmark::DoNotOptimize(out.bytes);
    }
    set_bytes(state, in);
  });

  auto cut = std::make_shared<std::vector<std::string_view>>(vorn::bench::messages(in.text));
  benchmark::RegisterBenchmark(("render_html_messages/" + name).c_str(), [&in, cut](benchmark::State& state) {
    const vorn::RenderOptions options;
    for (auto _ : state) {
      Discard out;
      for (std::string_view m : *cut) vorn::render(m, options, vorn::RenderSink{&out, &discard});
      benchmark::DoNotOptimize(out.bytes);
    }
    set_bytes(state, in);
  });
  benchmark::RegisterBenchmark(("peer_html_messages/" + name).c_str(), [&in, cut](benchmark::State& state) {
    for (auto _ : state) {
      Discard out;
      for (std::string_view m : *cut) {
        md_html(m.data(), static_cast<MD_SIZE>(m.size()), &peer_discard, &out, 0, 0);
      }
      benchmark::DoNotOptimize(out.bytes);
    }
    set_bytes(state, in);
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static const std::vector<Input> inputs = vorn::bench::load_inputs();
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs: unpack the corpora or set VORN_BENCH_INPUTS\n");
    return 1;
  }
  for (const Input& in : inputs) {
    register_all(in);
    register_render(in);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
