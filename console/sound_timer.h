// The speaker and the system timer, as the program leaves them for others.
#ifndef CONSOLE_SOUND_TIMER_H
#define CONSOLE_SOUND_TIMER_H

// Speaker off, timer interrupt 08h to its hand-back handler, channel 0 at its
// standard rate (reload value 0: about 18.2 ticks a second); interrupts are
// enabled when it returns, not before.
void reset_sound_and_timer();

#endif
