#pragma once
// Removing the files that earlier runs set aside.
#include <string>
#include <vector>

// Deletes every file whose name ends in ".del" (case-sensitive) in folder and all
// folders below it, depth first. Folders are entered whatever their name and
// never deleted; links are not followed, so the sweep stays inside the tree (a
// link named like a set-aside file is removed itself, never what it points to).
// Files that cannot be deleted, still in use for instance, stay for a later
// start; folders that cannot be read are passed over. Runs on the window's
// thread and returns when the whole tree has been walked.
//
// A large download's kept content and its record (see partial_record.h) end in
// ".del" too, but stay: their paths are returned, for the run to decide on.
std::vector<std::string> DeleteStaleFiles(const std::string& folder);
