/*
 * Shows the single out-of-memory box with no owner window.
 */
#include "audio/out_of_memory.h"

#include "os/message_boxes/message_boxes.h"

void ShowOutOfMemory() { os::ShowError(u"メモリが不足しています"); }
