// Under a full `make test` the machine runs every suite at once, and a screen test can wait
// seconds for its turn: the limits only catch a test that hangs, never one that is slow.
import { configure } from '@testing-library/dom';

configure({ asyncUtilTimeout: 15_000 });
