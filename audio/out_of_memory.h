// The one box for running out of memory while a conversion holds a sound.
#pragma once

// Shows "メモリが不足しています" (caption "ERROR", no owner window).
void ShowOutOfMemory();
