// Local paths of downloaded pictures, built from outside values so that they stay inside the
// user's "icon" folder.
#pragma once

#include <string>

// "<iconFolder>/<name><ext>": name is the uid when it matches [A-Za-z0-9_-]{1,64}, else the uid's
// MD5; ext is the URL's extension when it is one of .jpg .jpeg .png .gif .bmp (any case), else
// ".jpg". iconFolder ends without "/".
std::string IconFilePath(const std::string& iconFolder, const std::string& uid,
                         const std::string& url);

// Makes sure the folder exists and can be written (creating one level); false when not.
bool EnsureWritableFolder(const std::string& folder);

// True for 1 to 32 ASCII digits: a Kelo number that may name a folder.
bool IsFolderNumber(const std::string& number);
