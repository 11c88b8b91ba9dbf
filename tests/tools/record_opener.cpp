// record_opener ARGUMENT...: a stand-in for the program that opens files,
// for the tests. It appends each argument, one a line, to the file named in
// "<its own path>.to" (the path it was started by, which the tests make a
// link to this program), and prints a line on its standard output, which
// must not reach the console of the program that runs it. Exit 0 when the
// arguments were recorded.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::FILE* to = std::fopen((std::string(argv[0]) + ".to").c_str(), "rb");
  if (to == nullptr) return 2;
  std::string record;
  for (int c; (c = std::fgetc(to)) != EOF;) record += static_cast<char>(c);
  std::fclose(to);
  std::FILE* out = std::fopen(record.c_str(), "ab");
  if (out == nullptr) return 2;
  for (int i = 1; i < argc; i++) std::fprintf(out, "%s\n", argv[i]);
  if (std::fclose(out) != 0) return 2;
  std::puts("opener output");
  return 0;
}
