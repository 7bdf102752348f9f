#pragma once

#include <QByteArray>

#include <vector>

namespace vv {

// Inside the decoder process, the one file a request names is reached only through the
// descriptors the viewer opened and sent: opening or looking at that path hands out one of
// them (rewound, each its own file position), closing it gives it back. Every other path goes
// to the kernel, where the confinement ends the process. Only the decoder's executable links
// this: it replaces the C library's open, stat and close for the whole process.
//
// path is the file's name as the decoding code spells it (QFile::encodeName); descriptors are
// what the viewer could open of it, none when it could not, and then error is the errno its
// open gave, which every look at the path returns.
void giveFile(const QByteArray &path, std::vector<int> descriptors, int error);
// Closes the descriptors of the last file given; its path is unknown again.
void takeFileBack();

} // namespace vv
