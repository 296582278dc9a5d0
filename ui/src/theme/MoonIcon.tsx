import { LineIcon } from './LineIcon';

export function MoonIcon() {
  return (
    <LineIcon>
      <path d="M12 3a6 6 0 0 0 9 9 9 9 0 1 1-9-9Z" />
    </LineIcon>
  );
}
