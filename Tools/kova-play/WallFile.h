/* A wall file: the cameras of a wall, one pane a line.
 *
 *   # front of the building
 *   grid 4
 *   door   rtsp://user:secret@10.0.0.5/stream1
 *   yard   rtsp://10.0.0.6/h264 stream-type=98 sound
 *   lobby  /srv/recordings/lobby.mp4
 *
 * A line is NAME URL-or-PATH and then, in any order, `stream-type=N` and
 * `sound` (this pane has the sound at the start). `#` begins a comment, blank
 * lines are skipped, `grid N` sets the number of panes. */
#ifndef KOVA_PLAY_WALL_FILE_H
#define KOVA_PLAY_WALL_FILE_H

#include <string>
#include <vector>

namespace kovaplay {

struct WallEntry {
    std::string name, source;
    int streamType = 0;  /* 0: chosen by codec */
    bool sound = false;
    int line = 0;
};

struct WallPlan {
    int grid = 0;  /* 0: not given */
    std::vector<WallEntry> panes;
    /* "LINE: what is wrong", one per line left out. */
    std::vector<std::string> problems;
};

/* Reads the lines of a wall file; a bad line is reported in `problems` and
 * skipped, the others are kept. */
WallPlan ParseWall(const std::string &text);

/* ParseWall over a file; false with a message when it cannot be read. */
bool ReadWallFile(const std::string &path, WallPlan &plan, std::string &error);

}  // namespace kovaplay

#endif
