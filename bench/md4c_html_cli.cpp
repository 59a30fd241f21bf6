// The peer of vorn-render end to end: reads standard input whole, renders it
// with md4c's md_html, writes through one 16 KiB buffer to standard output.
// As small as such a program gets, so that what vorn-render costs beyond it
// shows.

#include <md4c-html.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Out {
  char buf[16384];
  std::size_t len = 0;
  void flush() {
    if (len != 0 && ::write(STDOUT_FILENO, buf, len) < 0) std::perror("write");
    len = 0;
  }
};

void put(const MD_CHAR* s, MD_SIZE size, void* context) {
  auto* out = static_cast<Out*>(context);
  if (size > sizeof out->buf - out->len) out->flush();
  if (size >= sizeof out->buf) {
    if (::write(STDOUT_FILENO, s, size) < 0) std::perror("write");
    return;
  }
  std::memcpy(out->buf + out->len, s, size);
  out->len += size;
}

}  // namespace

int main() {
  std::string text;
  // One allocation of the file's size, as vorn-render makes.
  struct stat st;
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  ssize_t got;
  while ((got = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  Out out;
  const int rc = md_html(text.data(), static_cast<MD_SIZE>(text.size()), &put, &out, 0, 0);
  out.flush();
  return rc == 0 ? 0 : 1;
}
