// place_images OUT.pdf [IMAGE...]: writes each image file on a page of its
// own, the page the image's size (a point a pixel, shrunk to the largest
// page size when larger). With OUT.pdf alone it writes its showcase: one
// image of each kind the readers know (gray, RGB, CMYK and progressive
// JPEG, a Group 4 fax TIFF, an LZW TIFF with a palette, a GIF and a PNG
// with a transparent colour and an interlaced 16-bit PNG, made with
// ImageMagick's convert and libtiff's tiffcp when they are installed, else
// JPEG files found under /usr/share, else a small JPEG of its own) in a
// grid on one page, the GIF and the PNGs over coloured stripes that show
// through their transparent pixels, the first image placed once more,
// turned and smaller.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "writer/pdw.h"

extern char** environ;

namespace {

const float kLargestPage = 14400;
const float kPageWidth = 595, kPageHeight = 842;

// A 16 x 16 gray gradient, baseline JPEG, for machines that offer none.
const unsigned char kSmallJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x0d, 0x09, 0x0a, 0x0b, 0x0a, 0x08, 0x0d,
    0x0b, 0x0a, 0x0b, 0x0e, 0x0e, 0x0d, 0x0f, 0x13, 0x20, 0x15, 0x13, 0x12, 0x12, 0x13, 0x27, 0x1c,
    0x1e, 0x17, 0x20, 0x2e, 0x29, 0x31, 0x30, 0x2e, 0x29, 0x2d, 0x2c, 0x33, 0x3a, 0x4a, 0x3e, 0x33,
    0x36, 0x46, 0x37, 0x2c, 0x2d, 0x40, 0x57, 0x41, 0x46, 0x4c, 0x4e, 0x52, 0x53, 0x52, 0x32, 0x3e,
    0x5a, 0x61, 0x5a, 0x50, 0x60, 0x4a, 0x51, 0x52, 0x4f, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x10,
    0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x07, 0xff, 0xc4,
    0x00, 0x17, 0x10, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x15, 0x62, 0xa1, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f,
    0x00, 0xaa, 0x7f, 0x7a, 0x1f, 0xde, 0x99, 0x5b, 0xfb, 0xd0, 0xfe, 0xf4, 0xff, 0xd9};

// The type code of an image file by its first bytes, or 0.
int32_t image_type(const std::string& path) {
  unsigned char head[8] = {0};
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t n = fread(head, 1, sizeof head, f);
  fclose(f);
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) return PDW_IMAGE_TYPE_JPEG;
  if (n >= 4 && memcmp(head, "\x89PNG", 4) == 0) return PDW_IMAGE_TYPE_PNG;
  if (n >= 3 && memcmp(head, "GIF", 3) == 0) return PDW_IMAGE_TYPE_GIF;
  if (n >= 2 && (memcmp(head, "II", 2) == 0 || memcmp(head, "MM", 2) == 0))
    return PDW_IMAGE_TYPE_TIFF;
  return 0;
}

// Runs a program found on PATH with its arguments (no shell); true when it
// exited with 0.
bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes the showcase's images in folder with convert (and tiffcp, which
// writes Group 4 data faster): the four kinds of JPEG, the two TIFF files,
// the GIF and the two PNG files. Their paths; none when the JPEG files cannot be made, and
// without an image whose tools are missing or fail.
std::vector<std::string> make_images(const std::string& folder) {
  struct Recipe {
    std::string file;
    // Programs and arguments; the last step's output, the file, is added.
    std::vector<std::vector<std::string>> steps;
  };
  const std::string fax = folder + "/fax-plain.tif";
  const std::vector<Recipe> recipes = {
      {"gray.jpg", {{"convert", "-size", "320x240", "gradient:white-black", "-type", "Grayscale"}}},
      {"rgb.jpg", {{"convert", "-size", "320x240", "-seed", "7", "plasma:fractal"}}},
      {"cmyk.jpg",
       {{"convert", "-size", "320x240", "gradient:cyan-yellow", "-colorspace", "CMYK"}}},
      {"progressive.jpg",
       {{"convert", "-size", "320x240", "-seed", "3", "plasma:", "-interlace", "JPEG"}}},
      {"fax.tif",
       {{"convert",
         "-size",
         "864x600",
         "xc:white",
         "+antialias",
         "-fill",
         "black",
         "-draw",
         "rectangle 60,60 804,90",
         "-draw",
         "circle 432,330 432,170",
         "-draw",
         "rectangle 60,520 500,540",
         "-alpha",
         "off",
         "-colorspace",
         "gray",
         "-depth",
         "1",
         "-compress",
         "None",
         fax},
        {"tiffcp", "-c", "g4", fax}}},
      {"palette.tif",
       {{"convert", "-size", "240x180", "-seed", "5", "+dither", "plasma:", "-colors", "16",
         "-compress", "LZW"}}},
      {"transparent.gif",
       {{"convert", "-size", "240x180", "-seed", "11", "+dither", "plasma:", "-colors", "200",
         "-fill", "white", "+antialias", "-draw", "circle 120,90 120,30", "-transparent",
         "white"}}},
      {"transparent.png",
       {{"convert", "-size", "240x180", "-seed", "13", "+dither", "plasma:", "-colors", "64",
         "-fill", "white", "+antialias", "-draw", "rectangle 60,45 180,135", "-transparent",
         "white", "-define", "png:format=png8"}}},
      {"interlaced-16.png",
       {{"convert", "-size", "240x180", "-seed", "17", "plasma:", "-depth", "16", "-interlace",
         "PNG", "-define", "png:format=png48"}}},
  };
  std::vector<std::string> made;
  for (const Recipe& recipe : recipes) {
    std::string path = folder + "/" + recipe.file;
    bool ok = true;
    for (size_t i = 0; ok && i < recipe.steps.size(); i++) {
      std::vector<std::string> args = recipe.steps[i];
      if (i + 1 == recipe.steps.size()) args.push_back(path);
      ok = run(args);
    }
    unlink(fax.c_str());
    if (ok) {
      made.push_back(path);
      continue;
    }
    unlink(path.c_str());
    if (recipe.file.find(".jpg") != std::string::npos) {
      for (const std::string& f : made) unlink(f.c_str());
      return {};
    }
  }
  return made;
}

// Up to want JPEG files below folder (depth-first, in directory order).
void find_jpegs(const std::string& folder, size_t want, std::vector<std::string>* found,
                int depth = 0) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (found->size() < want) {
    struct dirent* entry = readdir(dir);
    if (!entry) break;
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && depth < 8) {
      find_jpegs(path, want, found, depth + 1);
    } else if (S_ISREG(st.st_mode) && image_type(path) == PDW_IMAGE_TYPE_JPEG) {
      size_t dot = name.rfind('.');
      std::string ext = dot == std::string::npos ? "" : name.substr(dot);
      if (ext == ".jpg" || ext == ".jpeg" || ext == ".JPG") found->push_back(path);
    }
  }
  closedir(dir);
}

// Scale that fits a width x height image into a box of box_w x box_h.
float fit(float width, float height, float box_w, float box_h) {
  float sx = box_w / width, sy = box_h / height;
  return sx < sy ? sx : sy;
}

// Coloured stripes behind a box, which show through transparent pixels.
void draw_stripes(PdwContext* ctx, float x, float y, float width, float height) {
  const int kStripes = 8;
  for (int i = 0; i < kStripes; i++) {
    pdw_set_rgb(ctx, "fill", i % 2 ? 0.95f : 0.2f, 0.5f, i % 2 ? 0.2f : 0.9f);
    pdw_rect(ctx, x + width * (float)i / kStripes, y, width / kStripes, height);
    pdw_fill_path(ctx);
  }
}

// The showcase: the images in a grid of three columns, the first again,
// turned.
int write_showcase(PdwContext* ctx, const std::vector<std::string>& files) {
  std::vector<int32_t> images;
  std::vector<int32_t> types;
  for (const std::string& f : files) {
    int32_t index = pdw_open_image_file(ctx, image_type(f), f.c_str());
    if (index < 0) continue;
    images.push_back(index);
    types.push_back(image_type(f));
  }
  if (images.empty()) return 0;
  pdw_begin_page(ctx, kPageWidth, kPageHeight, 0);
  const float cell = 160, gap = 17.5f, margin = 40;
  for (size_t i = 0; i < images.size() && i < 9; i++) {
    float w = pdw_get_image_size(ctx, 1, images[i]), h = pdw_get_image_size(ctx, 2, images[i]);
    float scale = fit(w, h, cell, cell);
    float x = margin + (float)(i % 3) * (cell + gap);
    float y = kPageHeight - margin - cell - (float)(i / 3) * (cell + gap);
    if (types[i] == PDW_IMAGE_TYPE_GIF || types[i] == PDW_IMAGE_TYPE_PNG)
      draw_stripes(ctx, x, y + (cell - h * scale), w * scale, h * scale);
    pdw_place_image(ctx, images[i], x, y + (cell - h * scale), scale);
  }
  float w = pdw_get_image_size(ctx, 1, images[0]), h = pdw_get_image_size(ctx, 2, images[0]);
  pdw_save_state(ctx);
  pdw_translate(ctx, 380, 60);
  pdw_rotate(ctx, 15);
  pdw_place_image(ctx, images[0], 0, 0, fit(w, h, 140, 140));
  pdw_restore_state(ctx);
  pdw_end_page(ctx);
  for (int32_t index : images) pdw_close_image(ctx, index);
  return 1;
}

// The showcase's inputs in a fresh folder (removed by the caller).
std::vector<std::string> showcase_inputs(const std::string& folder) {
  std::vector<std::string> files = make_images(folder);
  if (files.empty()) find_jpegs("/usr/share", 4, &files);
  if (files.empty()) {
    std::string path = folder + "/small.jpg";
    FILE* f = fopen(path.c_str(), "wb");
    if (f && fwrite(kSmallJpeg, 1, sizeof kSmallJpeg, f) == sizeof kSmallJpeg)
      files.push_back(path);
    if (f) fclose(f);
  }
  return files;
}

// One image a page. Result the number of files that could not be opened.
int write_pages(PdwContext* ctx, char** files, int count) {
  int failed = 0;
  for (int i = 0; i < count; i++) {
    int32_t index = pdw_open_image_file(ctx, image_type(files[i]), files[i]);
    if (index < 0) {
      fprintf(stderr, "place_images: cannot open %s\n", files[i]);
      failed++;
      continue;
    }
    float w = pdw_get_image_size(ctx, 1, index), h = pdw_get_image_size(ctx, 2, index);
    float scale = fit(w, h, kLargestPage, kLargestPage);
    if (scale > 1) scale = 1;
    pdw_begin_page(ctx, w * scale, h * scale, 0);
    pdw_place_image(ctx, index, 0, 0, scale);
    pdw_end_page(ctx);
    pdw_close_image(ctx, index);
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: place_images OUT.pdf [IMAGE...]\n");
    return 2;
  }
  PdwContext* ctx = pdw_create_file(argv[1], 14);
  if (!ctx) {
    fprintf(stderr, "place_images: cannot create %s\n", argv[1]);
    return 1;
  }
  int ok = 1;
  if (argc > 2) {
    ok = write_pages(ctx, argv + 2, argc - 2) == 0;
  } else {
    char folder[] = "/tmp/place_images-XXXXXX";
    if (!mkdtemp(folder)) {
      fprintf(stderr, "place_images: cannot make a temporary folder\n");
      ok = 0;
    } else {
      std::vector<std::string> files = showcase_inputs(folder);
      ok = write_showcase(ctx, files);
      if (!ok) fprintf(stderr, "place_images: no image could be opened\n");
      for (const std::string& f : files)
        if (f.compare(0, strlen(folder), folder) == 0) unlink(f.c_str());
      rmdir(folder);
    }
  }
  if (!pdw_finish_file(ctx)) {
    fprintf(stderr, "place_images: writing %s failed\n", argv[1]);
    return 1;
  }
  return ok ? 0 : 1;
}
