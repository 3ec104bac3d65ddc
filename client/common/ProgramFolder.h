// Where the client keeps what Windows kept beside the program: the program folder is
// LUMAVO_HOME when set, else the executable's folder. Its layout:
//
//   Veltro, Gallith, Estran, libTalvoBiz.so ...   programs and libraries ($ORIGIN)
//   skin/VeltroRes/                               skins and pictures
//   UserConfig.ini                                the saved user
//   log/Veltro.log   update/*.exe   crashrpt/    data/<number>/icon/
#pragma once

#include <string>

namespace veltro {

// The program folder, without a trailing '/'.
std::string ProgramFolder();
// ProgramFolder() + "/" + relative.
std::string ProgramPath(const std::string& relative);
// The skin resource folder, ProgramPath("skin/VeltroRes").
std::string SkinFolder();
// Points the window kit at the program folder (instance path, with a trailing '/') and at
// SkinFolder() (resource path), as the start-up does.
void SetKitFolders();

}  // namespace veltro
