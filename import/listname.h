#pragma once

// Named card lists: each is a folder of its own under the learner's data folder, holding
// its kanjilst.txt and its Vantoro.ini, so every list keeps its own place and options.

#include "base/fd.h"

#include <string>
#include <string_view>

namespace Vantoro::Import {

// Raises EImportError, with a text that says what is wrong, unless name is one path
// component of at most 255 bytes of UTF-8, made of Unicode letters and decimal digits in
// NFC form, "-", "_" and ".", and not starting with ".". So no name can climb out of
// the lists folder, hide itself, or be two names that look alike on the screen.
void CheckListName(const std::string &name);

// $XDG_DATA_HOME/vantoro/lists, or ~/.local/share/vantoro/lists when XDG_DATA_HOME is
// not an absolute path. EImportError when neither it nor HOME is set.
std::string ListsFolder();

// The folder of the list name, after CheckListName.
std::string ListFolder(const std::string &name);

// The card list file of the list name, after CheckListName: its kanjilst.txt, or the one
// file of the folder that matches it in another ASCII letter case.
std::string ListFilePath(const std::string &name);

// Writes bytes as the list's card list whole, making its folders when missing; without
// force a list that is there is not replaced (EImportError, as for any output file). The
// folders, the list and its settings file are reached under the link rule of any output
// file: a link that another user made in a folder that everyone may write to is not
// followed, wherever it is on the way. A settings file in the folder is kept with its start
// set back to 1, since the old place means nothing in the new list. Returns
// false when only that last step failed. lock is the list folder's lock when the caller
// holds it already; otherwise it is taken once the folder is there, and then held in lock.
bool WriteNamedList(const std::string &name, std::string_view bytes, bool force, Base::TFd &lock);

} // namespace Vantoro::Import
