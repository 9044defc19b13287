// The input stack: frames for included files, saved locals and stored commands, popping and
// unwinding.
#include "zel/zel_state.h"

#include <new>

namespace {

// Frames given back, kept for the next ones: a loop calling a function takes and gives one
// per call.
std::vector<std::unique_ptr<ZelFrame>> spare_frames;

} // namespace

ZelFrame *zel_frame_new(int kind, const char *text)
{
  ZelFrame *f = nullptr;
  if (!spare_frames.empty()) {
    f = spare_frames.back().release();
    spare_frames.pop_back();
  } else {
    f = new (std::nothrow) ZelFrame;
  }
  if (!f)
    return nullptr;
  f->kind = kind;
  try {
    f->text = text ? text : "";
  } catch (const std::bad_alloc &) {
    delete f;
    return nullptr;
  }
  return f;
}

void zel_stack_push(ZelFrame *frame)
{
  frame->next = zel_.stack;
  zel_.stack = frame;
}

ZelFrame *zel_stack_unlink(void)
{
  ZelFrame *f = zel_.stack;
  if (f) {
    zel_.stack = f->next;
    f->next = nullptr;
  }
  return f;
}

void zel_frame_free(ZelFrame *frame)
{
  if (!frame)
    return;
  if (frame->stream)
    fclose(frame->stream);
  zel_variable_pop(frame->locals);
  if (spare_frames.size() >= 16) {
    delete frame; // its tokens, words and structure go with it
    return;
  }
  // What it holds goes now; the frame and the room of its strings stay for the next one.
  frame->text.clear();
  frame->next = nullptr;
  frame->saved_value.clear();
  frame->has_value = 0;
  frame->locals = nullptr;
  frame->saved_rest.reset();
  frame->stream = nullptr;
  frame->words.clear();
  frame->numbers.clear();
  frame->known.clear();
  frame->first_word = 0;
  frame->function = nullptr;
  frame->body_line = 0;
  if (frame->kind == ZEL_FRAME_REDIRECT) // only those hold one
    frame->redirection = ZelRedirection();
  frame->control.reset();
  frame->tokens.reset();
  try {
    spare_frames.emplace_back(frame);
  } catch (const std::bad_alloc &) {
    delete frame;
  }
}

void zel_token_prepend_rest(ZelTokenList &list)
{
  if (!list)
    return;
  ZelToken *head = list.release();
  zel_token_append(&head, zel_.rest);
  zel_.rest = head;
}

ZelFrame *zel_action_is_there(int kind)
{
  for (ZelFrame *f = zel_.stack; f; f = f->next)
    if (f->kind == kind)
      return f;
  return nullptr;
}

ZelFrame *zel_stack_owner(void)
{
  for (ZelFrame *f = zel_.stack; f; f = f->next)
    if (f->kind == ZEL_FRAME_FUNCTION || f->kind == ZEL_FRAME_FILE)
      return f;
  return nullptr;
}

void zel_file_end(ZelFrame *frame, int forced)
{
  if (frame->stream) {
    fclose(frame->stream);
    frame->stream = nullptr;
  }
  if (forced) {
    zel_out(1, 4, "ZEL-FILE-ESCAPE:EOF forced for %s", frame->text.c_str());
  } else {
    zel_out(1, 4, "EOF reached for %s", frame->text.c_str());
    // The line that included the file goes on where it stopped.
    zel_token_prepend_rest(frame->saved_rest);
  }
  ZelFrame *locals = frame->locals;
  frame->locals = nullptr;
  zel_variable_pop(locals);
  zel_frame_free(frame);
  // The redirections of the including command end with the file.
  if (zel_.stack && zel_.stack->kind == ZEL_FRAME_REDIRECT)
    zel_redirection_end(zel_stack_unlink());
}

int zel_action_break(void)
{
  ZelFrame *f = zel_stack_unlink();
  if (!f)
    return 0;
  switch (f->kind) {
  case ZEL_FRAME_LOCAL:
    zel_variable_pop(f);
    break;
  case ZEL_FRAME_FILE:
    zel_file_end(f, 1);
    break;
  case ZEL_FRAME_TOKENS:
    zel_frame_free(f);
    break;
  case ZEL_FRAME_FUNCTION:
    zel_function_end(f);
    break;
  case ZEL_FRAME_REDIRECT:
    zel_redirection_end(f);
    break;
  case ZEL_FRAME_CASE:
  case ZEL_FRAME_FOR:
  case ZEL_FRAME_IF:
  case ZEL_FRAME_LOOP:
  case ZEL_FRAME_WHILE:
  case ZEL_FRAME_IN:
    zel_language_end(f);
    break;
  default:
    zel_out(1, 1, "BREAK on %d is not applicable", f->kind);
    zel_frame_free(f);
    break;
  }
  return 1;
}

int zel_action_handler(int kind)
{
  while (zel_.stack) {
    int popped = zel_.stack->kind;
    zel_action_break();
    if (kind != -1 && popped == kind)
      break;
  }
  if (zel_.stack)
    return zel_out(1, 5, "ZEL-ACTION-HANDLER:Continuing with %s [%d]", zel_.stack->text.c_str(),
                   zel_.stack->kind);
  return zel_out(1, 5, "ZEL-ACTION-HANDLER:Stack is empty");
}
