// The sound files stay plain files of the page's program folder: the game decodes and plays them
// through Web Audio, which follows the game's volume, instead of the page's audio elements.
Module["noAudioDecoding"] = true;
