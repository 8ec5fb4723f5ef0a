// qxjobview's output files. The output folders may be shared with others, so
// a file is always created anew: a link planted at its name is removed, never
// followed.
#pragma once

#include <cstdio>
#include <string>

// Creates sPath for writing ("wb"). A regular file or a symbolic link at the
// path is removed first (the link itself, not what it names); the file is
// then created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW), so anything that
// appears there meanwhile makes it fail. Null (errno set) on failure, also
// when a folder or other special file stands at the path.
FILE* CreateOutputFile(const std::string& sPath);

// Closes a file made by CreateOutputFile: 0, or -1 when any byte written
// through it was not stored.
int CloseOutputFile(FILE* pFile);

// Makes the folder sDir and any missing parents (permissions 0777 less the
// umask). 0 when it exists as a folder afterwards, else -1.
int MakeFolders(const std::string& sDir);
