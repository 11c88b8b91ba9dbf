// The stream chain: the body of a stream object passes a list of small
// stages, each of which transforms what it is given and hands the result to
// the next; the last stage, the sink, appends to the output buffer. The
// chain is assembled for each stream body (pdw_begin_stream_data: deflate,
// then the cipher, then the sink) and taken apart at its end. A filter is
// one more stage: it needs its write, finish and release functions, and its
// place in the assembly.
#ifndef SHEAF_WRITER_STREAM_STAGE_H
#define SHEAF_WRITER_STREAM_STAGE_H

#include <stddef.h>
#include <stdint.h>

#include "writer/pdw.h"

struct PdwStage;

// Takes length bytes and hands what it makes to the next stage. Result 1, or
// 0 when the output has failed.
typedef int (*PdwStageWriteFn)(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes,
                               size_t length);
// Hands on whatever the stage still holds (the end of the body). Result 1,
// or 0 on failure.
typedef int (*PdwStageFinishFn)(PdwContext* ctx, PdwStage* stage);
// Frees the stage's state without writing anything more.
typedef void (*PdwStageReleaseFn)(PdwContext* ctx, PdwStage* stage);

struct PdwStage {
  PdwStageWriteFn write;
  PdwStageFinishFn finish;  // null: nothing held
  PdwStage* next;           // null for the sink
  void* state;              // the stage's own, freed by release
  PdwStageReleaseFn release;
};

// Stages one chain can hold (deflate, a cipher, the sink, and room for one
// filter).
#define PDW_STAGE_MAX 4

// Writes into the chain from stage on.
int pdw_stage_write(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes, size_t length);
// Finishes every stage from stage on, in order, each while the ones before
// it succeeded, then releases them all. Result 1, or 0 when a stage failed.
int pdw_stage_finish_chain(PdwContext* ctx, PdwStage* stage);
// Releases every stage from stage on without writing anything more.
void pdw_stage_release_chain(PdwContext* ctx, PdwStage* stage);

// The stages. Each init fills *stage (next: the stage it hands its result
// to); those that allocate return 0 when they cannot (nothing to release).
// The sink: appends to the output buffer.
void pdw_sink_stage_init(PdwStage* stage);
// Deflate at level (1 to 9). A body that ended well leaves its state for
// the next one (PdwOutput.deflate_spare), which takes it when its level is
// the same; pdw_deflate_free_spare frees it. Result 1, or 0 (reported: code
// 1 when memory cannot be had, else 10).
int pdw_deflate_stage_init(PdwContext* ctx, PdwStage* stage, int level, PdwStage* next);
void pdw_deflate_free_spare(PdwContext* ctx);
// RC4 with the output record's key for the current object, piece by piece.
void pdw_rc4_stage_init(PdwContext* ctx, PdwStage* stage, PdwStage* next);
// AES for the current object: the whole body is held, encrypted at the end.
int pdw_aes_stage_init(PdwContext* ctx, PdwStage* stage, PdwStage* next);

#endif  // SHEAF_WRITER_STREAM_STAGE_H
