import { useId } from 'react';
import { MONOGRAM_SHAPES } from './logoGeometry';

export function LogoMark({ size = 24, className }: { size?: number; className?: string }) {
  const suffix = useId().replace(/[^A-Za-z0-9_-]/g, '');
  const bezelId = `kvBezel-${suffix}`;
  const baseId = `kvBase-${suffix}`;
  return (
    <svg
      width={size}
      height={size}
      viewBox="64 64 896 896"
      className={className}
      aria-hidden="true"
      focusable="false"
    >
      <defs>
        <linearGradient id={bezelId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor="#2E3543" />
          <stop offset="100%" stopColor="#1A1F28" />
        </linearGradient>
        <linearGradient id={baseId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor="#14171D" />
          <stop offset="100%" stopColor="#0B0D11" />
        </linearGradient>
      </defs>
      <rect x={64} y={64} width={896} height={896} rx={198} fill={`url(#${bezelId})`} />
      <rect x={82} y={82} width={860} height={860} rx={182} fill={`url(#${baseId})`} stroke="#262C38" strokeWidth={2} />
      <g strokeLinejoin="round" strokeWidth={10}>
        {MONOGRAM_SHAPES.map((shape) => (
          <polygon key={shape.points} points={shape.points} fill={shape.fill} stroke={shape.fill} />
        ))}
      </g>
    </svg>
  );
}
