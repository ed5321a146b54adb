// The game's sounds by name and the volume the player set.
#include "game_sound.h"

namespace
{

int loc_volume = GAME_SOUND_VOLUME_DEFAULT;

} // namespace

int game_sound_volume(void)
{
    return loc_volume;
}

void game_sound_set_volume(int level)
{
    if (level < 0) {
        level = 0;
    }
    if (level > GAME_SOUND_VOLUME_MAX) {
        level = GAME_SOUND_VOLUME_MAX;
    }
    loc_volume = level;
}
