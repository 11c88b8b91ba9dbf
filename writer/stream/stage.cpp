// Walking the stream chain, and its last stage, the sink into the output
// buffer.
#include "writer/stream/stage.h"

#include "writer/core/context.h"

int pdw_stage_write(PdwContext* ctx, PdwStage* stage, const unsigned char* bytes, size_t length) {
  if (!length) return pdw_output_ok(ctx);
  return stage->write(ctx, stage, bytes, length);
}

int pdw_stage_finish_chain(PdwContext* ctx, PdwStage* stage) {
  int ok = 1;
  for (PdwStage* s = stage; s && ok; s = s->next)
    if (s->finish) ok = s->finish(ctx, s);
  pdw_stage_release_chain(ctx, stage);
  return ok;
}

void pdw_stage_release_chain(PdwContext* ctx, PdwStage* stage) {
  for (PdwStage* s = stage; s; s = s->next) {
    if (s->release) s->release(ctx, s);
    s->state = NULL;
  }
}

namespace {

// The sink: the bytes go to the output buffer as they are.
int sink_write(PdwContext* ctx, PdwStage*, const unsigned char* bytes, size_t length) {
  pdw_output_append(ctx, bytes, length);
  return !ctx->out.output->failed;
}

}  // namespace

void pdw_sink_stage_init(PdwStage* stage) {
  stage->write = sink_write;
  stage->finish = NULL;
  stage->next = NULL;
  stage->state = NULL;
  stage->release = NULL;
}
