// The game's sounds by name and the volume the player set with Volume up and Volume down.
#pragma once

// Volume steps: 0 is silent, 10 full scale; a new process starts at the default.
constexpr int GAME_SOUND_VOLUME_MAX = 10;
constexpr int GAME_SOUND_VOLUME_DEFAULT = 7;

// The volume the sounds play at, 0..10; the sound player and what the game keeps between runs.
int game_sound_volume(void);
// Sets the volume, brought into 0..10; the volume buttons and a kept game coming back.
void game_sound_set_volume(int level);
