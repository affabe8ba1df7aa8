// The selection state that the whole application shares: what the dialog
// (or the command line) has chosen, read by the conversion core.
#pragma once

#include <string>

// The input file's path, as the path box shows it.
extern std::u16string g_inputPath;
// The selected device model's name, as the model list shows it.
extern std::u16string g_modelName;
// What is being written: 0 the user sound, 1 the opening sound.
extern int g_outputKind;
// 1 once the model list came from the maker's server.
extern int g_productListLoaded;
