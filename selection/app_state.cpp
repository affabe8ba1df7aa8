/*
 * Defines the shared selection globals, each starting empty or zero.
 */
#include "selection/app_state.h"

std::u16string g_inputPath;
std::u16string g_modelName;
int g_outputKind = 0;
int g_productListLoaded = 0;
