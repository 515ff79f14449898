#!/usr/bin/env bash
# Writes the demo extensions' sounds: a spoken greeting followed by a
# steady tone (extension 200) and the demo caller's words (extension 300).
# 48 kHz, 16-bit stereo: the form baresip's file source plays.
#   MakeDemoSounds.sh <output folder> <tone Hz>
set -euo pipefail
out=${1:?output folder}
tone=${2:?tone frequency}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

speak() {  # text, output wav at 48 kHz stereo
  espeak-ng -v en-us -s 150 -w "$tmp/speech.wav" "$1"
  sox "$tmp/speech.wav" -r 48000 -c 2 -b 16 "$2" pad 0.3 0.5
}

speak "Hello, this is the Qel Phone demo. Your call is connected. Here is a tone." "$tmp/greeting.wav"
sox -n -r 48000 -c 2 -b 16 "$tmp/tone.wav" synth 6 sine "$tone" vol 0.5
sox "$tmp/greeting.wav" "$tmp/tone.wav" "$out/Greeting.wav"

speak "Hello, this is the demo caller. I will call you back in two seconds." "$out/CallBack.wav"
