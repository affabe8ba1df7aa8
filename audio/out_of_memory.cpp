#include "audio/out_of_memory.h"

#include "platform/message_boxes.h"

void ShowOutOfMemory() { platform::ShowError(u"メモリが不足しています"); }
