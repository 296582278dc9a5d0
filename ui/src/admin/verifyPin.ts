// The sign-in's PIN check, asked of the station.
import { ipcClient } from '../ipc/ipcClient';
import type { PinAttempt } from '../ipc/contract';

// A user's id in, a counted attempt answered later: the station compares PINs, the page holds no hash.
export const verifyPin = (userId: string, pin: string): Promise<PinAttempt> => ipcClient.reportPinAttempt(userId, pin);
