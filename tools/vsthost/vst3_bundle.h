// Where a VST3 plug-in's binary for this platform lies: a bundle folder
// NAME.vst3 holds it at Contents/<architecture>/NAME<suffix>, the file name
// equal to the bundle's base name, letter case included.
#pragma once

#include <filesystem>

namespace vst3host {

#if defined(_WIN32) && defined(_WIN64)
inline constexpr char kArchitectureFolder[] = "x86_64-win";
#elif defined(_WIN32)
inline constexpr char kArchitectureFolder[] = "x86-win";
#elif defined(__x86_64__)
inline constexpr char kArchitectureFolder[] = "x86_64-linux";
#elif defined(__aarch64__)
inline constexpr char kArchitectureFolder[] = "aarch64-linux";
#else
inline constexpr char kArchitectureFolder[] = "i386-linux";
#endif
#if defined(_WIN32)
inline constexpr char kBinarySuffix[] = ".vst3";
#else
inline constexpr char kBinarySuffix[] = ".so";
#endif

// A bundle folder → its binary for this platform (whether or not it exists);
// any other path is taken as the binary itself (a single NAME.vst3 file, or
// the binary inside a bundle) and returned as it is.
std::filesystem::path BinaryPath(const std::filesystem::path& bundleOrBinary);

// The path names a VST3 plug-in by its form alone: a folder (a bundle), a
// file named *.vst3, or a file in a bundle's Contents/<architecture> folder.
bool NamesVst3(const std::filesystem::path& path);

}  // namespace vst3host
