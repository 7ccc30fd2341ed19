#pragma once
// Where the update server and the statistics host are. Each comes from the
// environment variable of its name when set, else from the build's setting; the
// paths on them are fixed. The update server may be several origins (see
// update_origins.h): these name the first.
#include <string>

std::string UpdateServerOrigin();
std::string StatsServerOrigin();

// origin + "/download/Quilloupdate/update.xml"
std::string DefaultManifestUrl();
// origin + "/download/Quilloupdate/": a file's URL is this followed by its item name.
std::string FileBaseUrl();
