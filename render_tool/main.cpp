// vorn-render: renders documents as HTML, JSON Lines or plain text.
//
//   vorn-render [-t html|json|text] [--standalone] [--title TEXT] [--css URL]
//               [--lang TAG] [--sourcepos] [--unsafe] [--exact] [--links] [--read-size N]
//               [-o FILE] [FILE...]
//   vorn-render --check [--format text|json] [--ignore CODE,...]
//               [--fail-on error|warning|info] [FILE...]
//   vorn-render --print-css
//
// Each file (standard input for "-" or none) is rendered in turn, on its
// own, to standard output or FILE, read and rendered in pieces: memory stays
// flat, and from a pipe or a terminal each line is written as soon as it
// has arrived. A file that cannot be read is reported and skipped; one that
// is not well-formed UTF-8 is reported, and its output is the complete
// rendering of the text before the bad byte. The others are still rendered,
// and the status is 1. FILE is replaced only by a run
// that succeeded whole, and never when it is one of the inputs.

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <vorn/render.hpp>

#include "check_files.hpp"
#include "input.hpp"
#include "output_file.hpp"
#include "write_all.hpp"

namespace {

constexpr const char* usage_line =
    "usage: vorn-render [-t html|json|text] [--standalone] [--title TEXT] [--css URL]\n"
    "                   [--lang TAG] [--sourcepos] [--unsafe] [--exact] [--links]\n"
    "                   [--merge-text] [--read-size N]\n"
    "                   [-o FILE] [FILE...]\n"
    "       vorn-render --check [--format text|json] [--ignore CODE,...]\n"
    "                   [--fail-on error|warning|info] [FILE...]\n"
    "       vorn-render --print-css\n";

constexpr const char* help_text =
    "Renders documents as HTML (the default), JSON Lines or plain text.\n"
    "\n"
    "  -t, --to FORMAT   html, json or text\n"
    "  -s, --standalone  html: a whole page, with title and stylesheet\n"
    "      --title TEXT  the page's title (default: the first header's text)\n"
    "      --css URL     link this stylesheet instead of the built-in one\n"
    "      --lang TAG    the page's language, a tag such as en or pt-BR (default: en)\n"
    "      --sourcepos   html: data-sourcepos on blocks; json: begin and end offsets\n"
    "      --unsafe      keep links and images of every URL scheme (trusted input only)\n"
    "      --exact       the language's exact reading: every ':' opens an emoji, every '['\n"
    "                    a link (by default colons and brackets in prose stay text)\n"
    "      --links       text: a link's address after its text, as in \"docs (https://...)\"\n"
    "      --merge-text  json: a line's consecutive plain characters as one TEXT object\n"
    "      --read-size N read the input in pieces of at most N bytes (default 65536)\n"
    "  -o, --output FILE write to FILE instead of standard output\n"
    "\n"
    "      --check       report what a reader would see amiss instead of rendering, as\n"
    "                    FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]; status 1 when a finding\n"
    "                    at or above --fail-on remains\n"
    "      --format F    with --check: text (the default) or json (JSON Lines, fixes included)\n"
    "      --ignore LIST with --check: codes not to report, comma-separated: unclosed-block,\n"
    "                    unclosed-span, dropped-url, unknown-emoji, unclosed-media,\n"
    "                    empty-header, fence-language\n"
    "      --fail-on S   with --check: error, warning (the default) or info\n"
    "\n"
    "      --print-css   print the stylesheet for the HTML (code, notes, warnings, media;\n"
    "                    light and dark) and exit\n"
    "  -h, --help        this help\n"
    "      --version     the version\n"
    "\n"
    "FILE \"-\" or no FILE reads standard input. See vorn-render(1).\n";

void complain(const std::string& message) {
  std::fputs(("vorn-render: " + message + "\n").c_str(), stderr);
}

// The output file descriptor as a render sink; keeps the first error.
struct FdSink {
  int fd;
  int error = 0;

  static bool write(void* context, const char* bytes, std::size_t size) {
    auto* self = static_cast<FdSink*>(context);
    self->error = vorn::cli::write_all(self->fd, bytes, size);
    return self->error == 0;
  }
};

enum class Outcome { ok, file_failed, output_failed };

// Renders one file (or standard input for "-") in pieces of `piece` bytes.
// What a file holds before an ill-formed byte or a NUL is rendered as a
// whole text that ends there, and nothing after it: a regular file is
// checked whole first, so that it is read only that far; a pipe or a
// terminal streams, each line written as soon as it has arrived, and the
// stream finishes the text before the bad byte when it meets it.
Outcome render_file(const char* name, const vorn::RenderOptions& options, std::size_t piece,
                    FdSink& sink) {
  const bool is_stdin = std::strcmp(name, "-") == 0;
  const std::string shown = is_stdin ? "standard input" : name;
  int fd = STDIN_FILENO;
  if (!is_stdin) {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      complain(shown + ": " + std::strerror(errno));
      return Outcome::file_failed;
    }
  }
  struct Closer {
    int fd;
    bool close;
    ~Closer() {
      if (close) ::close(fd);
    }
  } closer{fd, !is_stdin};
  auto read_failed = [&](int error) {
    complain(shown + ": " + std::strerror(error));
    return Outcome::file_failed;
  };
  auto unfit = [&](const vorn::render_tool::Unfit& u) {
    complain(shown + ":" + u.position + ": " + (u.nul ? "holds a NUL byte" : "is not valid UTF-8") +
             " at byte offset " + std::to_string(u.offset));
    return Outcome::file_failed;
  };
  std::unique_ptr<char[]> buffer(new char[piece + 4]);
  struct stat st {};
  const bool checked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A regular file's fault is known before anything is rendered: the text
  // before it is rendered as a whole text, as a pipe's is.
  vorn::render_tool::Unfit found;
  std::size_t left = static_cast<std::size_t>(-1);
  if (checked) {
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (const int error = vorn::render_tool::find_unfit(fd, buffer.get(), piece, found); error != 0) {
      return read_failed(error);
    }
    if (found.found) left = found.offset;
    if (start < 0 || ::lseek(fd, start, SEEK_SET) < 0) return read_failed(errno);
  }
  vorn::RenderStream stream(options, vorn::RenderSink{&sink, &FdSink::write});
  vorn::render_tool::TextPosition position;
  vorn::RenderResult result;
  while (result.status == vorn::RenderStatus::ok) {
    std::size_t got = 0;
    if (left == 0) {
      got = 0;
    } else if (const int error = vorn::render_tool::read_piece(fd, buffer.get(), std::min(piece, left), got);
               error != 0) {
      return read_failed(error);
    }
    if (left != static_cast<std::size_t>(-1)) left -= got;
    const std::size_t before = stream.size();
    result = got == 0 ? stream.finish() : stream.push(std::string_view(buffer.get(), got));
    if (result.status == vorn::RenderStatus::invalid_input) {
      // The bad byte lies in this piece, or in the end of a character the
      // piece before began: where, as an editor counts.
      const std::size_t in_piece = result.invalid_at >= before ? result.invalid_at - before : 0;
      if (result.invalid_at < before) position.back_one_character();
      position.pass(std::string_view(buffer.get(), std::min(in_piece, got)));
      const bool nul = in_piece < got && buffer[in_piece] == '\0';
      return unfit({true, result.invalid_at, position.to_string(), nul});
    }
    if (got == 0) break;
    if (!checked) position.pass(std::string_view(buffer.get(), got));
  }
  if (result.status == vorn::RenderStatus::write_failed) return Outcome::output_failed;
  return found.found ? unfit(found) : Outcome::ok;
}

int usage_error(const std::string& message) {
  if (!message.empty()) complain(message);
  std::fputs(usage_line, stderr);
  return 2;
}

int run(int argc, char** argv) {
  enum {
    opt_title = 256,
    opt_css,
    opt_lang,
    opt_sourcepos,
    opt_unsafe,
    opt_exact,
    opt_links,
    opt_merge_text,
    opt_read_size,
    opt_version,
    opt_check,
    opt_format,
    opt_ignore,
    opt_fail_on,
    opt_print_css
  };
  static const option long_options[] = {
      {"to", required_argument, nullptr, 't'},
      {"standalone", no_argument, nullptr, 's'},
      {"title", required_argument, nullptr, opt_title},
      {"css", required_argument, nullptr, opt_css},
      {"lang", required_argument, nullptr, opt_lang},
      {"sourcepos", no_argument, nullptr, opt_sourcepos},
      {"unsafe", no_argument, nullptr, opt_unsafe},
      {"exact", no_argument, nullptr, opt_exact},
      {"links", no_argument, nullptr, opt_links},
      {"merge-text", no_argument, nullptr, opt_merge_text},
      {"read-size", required_argument, nullptr, opt_read_size},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, opt_version},
      {"check", no_argument, nullptr, opt_check},
      {"format", required_argument, nullptr, opt_format},
      {"ignore", required_argument, nullptr, opt_ignore},
      {"fail-on", required_argument, nullptr, opt_fail_on},
      {"print-css", no_argument, nullptr, opt_print_css},
      {nullptr, 0, nullptr, 0},
  };
  vorn::RenderOptions options;
  bool checking = false;
  bool check_options = false;  // one of the options that only --check takes
  vorn::render_tool::CheckRun check_run;
  const char* output = nullptr;
  std::size_t piece = 65536;
  opterr = 0;  // our own messages
  int c;
  while ((c = getopt_long(argc, argv, ":t:so:h", long_options, nullptr)) != -1) {
    switch (c) {
      case 't': {
        const std::string_view f = optarg;
        if (f == "html")
          options.format = vorn::RenderFormat::html;
        else if (f == "json")
          options.format = vorn::RenderFormat::json;
        else if (f == "text")
          options.format = vorn::RenderFormat::text;
        else
          return usage_error("unknown format '" + std::string(f) + "' (html, json, text)");
        break;
      }
      case 's':
        options.standalone = true;
        break;
      case opt_title:
        options.title = optarg;
        break;
      case opt_css:
        options.css = optarg;
        break;
      case opt_lang:
        if (!vorn::valid_language_tag(optarg)) {
          return usage_error("'" + std::string(optarg) +
                             "' is not a language tag (en, pt-BR, ...)");
        }
        options.lang = optarg;
        break;
      case opt_sourcepos:
        options.sourcepos = true;
        break;
      case opt_unsafe:
        options.unsafe = true;
        break;
      case opt_exact:
        options.exact = true;
        break;
      case opt_merge_text:
        options.merge_text = true;
        break;
      case opt_links:
        options.links = true;
        break;
      case opt_read_size: {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(optarg, &end, 10);
        if (errno != 0 || end == optarg || *end != '\0' || optarg[0] == '-' || n == 0 ||
            n > (1ull << 30)) {
          return usage_error("--read-size takes a number of bytes from 1 to 1073741824");
        }
        piece = static_cast<std::size_t>(n);
        break;
      }
      case 'o':
        output = optarg;
        break;
      case 'h':
        std::fputs(usage_line, stdout);
        std::fputs(help_text, stdout);
        return 0;
      case opt_version:
        std::puts("vorn-render " VORN_RENDER_TOOL_VERSION);
        return 0;
      case opt_check:
        checking = true;
        break;
      case opt_print_css: {
        const std::string_view css = vorn::stylesheet();
        return std::fwrite(css.data(), 1, css.size(), stdout) == css.size() && std::fflush(stdout) == 0 ? 0 : 1;
      }
      case opt_format: {
        check_options = true;
        const std::string_view f = optarg;
        if (f == "text")
          check_run.format = vorn::render_tool::CheckFormat::text;
        else if (f == "json")
          check_run.format = vorn::render_tool::CheckFormat::json;
        else
          return usage_error("unknown --format '" + std::string(f) + "' (text, json)");
        break;
      }
      case opt_ignore: {
        check_options = true;
        std::string bad;
        if (!vorn::render_tool::parse_ignore(optarg, check_run.options, bad))
          return usage_error("--ignore: no check is called '" + bad + "'");
        break;
      }
      case opt_fail_on: {
        check_options = true;
        const std::optional<vorn::Severity> level = vorn::severity_named(optarg);
        if (!level) return usage_error("--fail-on takes error, warning or info");
        check_run.fail_on = *level;
        break;
      }
      case ':':
        return usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  std::vector<const char*> files(argv + optind, argv + argc);
  if (files.empty()) files.push_back("-");
  if (check_options && !checking) return usage_error("--format, --ignore and --fail-on go with --check");
  if (options.merge_text && options.format != vorn::RenderFormat::json)
    return usage_error("--merge-text goes with -t json");
  if (checking) {
    if (output != nullptr) return usage_error("--check writes to standard output: -o does not go with it");
    return vorn::render_tool::check_files(files, check_run);
  }

  FdSink sink{STDOUT_FILENO};
  const std::string output_name = output == nullptr ? "standard output" : output;
  vorn::render_tool::OutputFile file;
  if (output != nullptr) {
    std::string input;
    if (vorn::render_tool::output_is_an_input(output, files, input)) {
      complain(output_name + ": is also an input (" + input + "): write the output elsewhere");
      return 2;
    }
    if (const int error = file.open(output); error != 0) {
      complain(output_name + ": " + std::strerror(error));
      return 1;
    }
    sink.fd = file.fd();
  }
  int status = 0;
  bool input_failed = false;
  for (const char* name : files) {
    const Outcome outcome = render_file(name, options, piece, sink);
    if (outcome == Outcome::output_failed) {
      complain(output_name + ": " + std::strerror(sink.error));
      status = 1;
      break;  // nothing more can be written
    }
    if (outcome == Outcome::file_failed) {
      status = 1;
      input_failed = true;
    }
  }
  if (output != nullptr) {
    if (status != 0) {
      // Half an output is worse than the old one: FILE stays as it was.
      file.abandon();
      if (input_failed) complain(output_name + ": left as it was, since an input failed");
    } else if (const int error = file.commit(); error != 0) {
      complain(output_name + ": " + std::strerror(error));
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    complain("out of memory");
    return 1;
  }
}
